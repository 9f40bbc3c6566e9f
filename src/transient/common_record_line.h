// The common record line read to its nodes and the doubles of its values in
// one go, for the readers that want the numbers themselves (the listing's
// ranges, the Python module's arrays); the exact way (cut_record_line) takes
// every line declined here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "net/record_line_kernel.h"
#include "text/quick_fields.h"
#include "text/record.h"
#include "text/shaped_double.h"
#include "transient/record_lines.h"

namespace rivlok {

// Whether lines of node width node_width are read here at all.
inline bool common_record_lines(int node_width) {
  return node_width >= 1 && node_width <= static_cast<int>(max_quick_integer_field);
}

// The columns of the five records of a line of node width width.
inline std::size_t common_record_line_size(std::size_t width) {
  return records_per_line * (width + quick_value_field);
}

// The common record line of node width width (common_record_lines) at text,
// size + 2 bytes in view (size: common_record_line_size(width)): taken when
// its line end (LF or CR LF) follows right after the fifth value field,
// every node field holds blanks and then digits to its last column
// (read_node_field_quickly) and every value field is one number that
// read_shaped_double takes. Such a line holds only blanks, digits, signs,
// points and exponent letters before its line end, so it is one line as the
// line reader delivers it, and its records are the ones cut_record_line finds:
// the same nodes, and values read from the same fields, each the double
// read_real gives. Returns the bytes of the line with its line end, with
// nodes and values set; 0 when not taken (then they may hold anything).
[[gnu::always_inline]] inline std::size_t read_common_record_line(
    const char* text, std::size_t width, std::size_t size,
    std::array<std::int64_t, records_per_line>& nodes, std::array<double, records_per_line>& values,
    DoubleShapes& shapes) {
  std::size_t line_end = 0;
  if (text[size] == '\n') {
    line_end = 1;
  } else if (text[size] == '\r' && text[size + 1] == '\n') {
    line_end = 2;
  } else {
    return 0;
  }
  const std::size_t stride = width + quick_value_field;
  for (std::size_t k = 0; k < records_per_line; ++k) {
    const char* const field = text + k * stride;  // 8 bytes readable: a value field follows
    std::uint64_t chars = 0;
    if (!read_node_field_quickly<RecordValues::for_ranges>(field, width, nodes[k], chars) ||
        !read_shaped_double(field + width, values[k], shapes)) {
      return 0;
    }
  }
  return size + line_end;
}

// Reads the common record lines (read_common_record_line) at the front of
// ahead, as many as nodes and values have room for, five records to a line
// stored from their first elements on: where wide (the processor has what
// read_wide_number_lines needs), runs of lines by the vector kernel and every
// line it declines here, elsewhere every line here. Both give the same nodes
// and values (the tests compare them). Returns the bytes of the lines read
// and their number; the first line neither takes ends the run. The lines
// read hold no NUL and no Ctrl-Z (see above), so ahead need not be searched
// for Ctrl-Z first.
inline NumberLines read_common_record_lines(std::span<const char> ahead, std::size_t width,
                                            std::span<std::int64_t> nodes, std::span<double> values,
                                            DoubleShapes& shapes, bool wide) {
  const std::size_t size = common_record_line_size(width);
  const std::size_t most = std::min(nodes.size(), values.size()) / records_per_line;
  NumberLines done;
  while (done.lines < most) {
    if (wide) {
      const NumberLines run = read_wide_number_lines(ahead.subspan(done.read), width,
                                                     nodes.subspan(done.lines * records_per_line),
                                                     values.subspan(done.lines * records_per_line));
      done.read += run.read;
      done.lines += run.lines;
      if (done.lines == most) {
        break;
      }
    }
    if (ahead.size() - done.read < size + 2) {
      break;
    }
    std::array<std::int64_t, records_per_line> line_nodes;  // NOLINT: set before they are read
    std::array<double, records_per_line> line_values;       // NOLINT: set before they are read
    const std::size_t line = read_common_record_line(ahead.data() + done.read, width, size,
                                                     line_nodes, line_values, shapes);
    if (line == 0) {
      break;
    }
    std::memcpy(nodes.data() + done.lines * records_per_line, line_nodes.data(), sizeof line_nodes);
    std::memcpy(values.data() + done.lines * records_per_line, line_values.data(),
                sizeof line_values);
    done.read += line;
    ++done.lines;
  }
  return done;
}

}  // namespace rivlok
