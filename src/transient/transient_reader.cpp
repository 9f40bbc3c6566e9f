#include "transient/transient_reader.h"

#include <algorithm>
#include <cstring>

#include "text/ascii_number.h"

namespace rivlok {

namespace {

constexpr int header_lines = 7;

// The node field width a header line gives: the integer after "NUM" at the
// very start of the line, or the default.
int node_width_of(Line line) {
  if (!line_begins_with(line, "NUM", 3)) {
    return default_node_width;
  }
  return read_int_saturating(line.data + 3, line.data + content_size(line));
}

bool is_time_step_header(Line line) {
  return line_begins_with(line, "DATUM", 5) || line_begins_with(line, "ZEIT", 4);
}

}  // namespace

int read_node_width(LineReader& source) {
  int width = default_node_width;
  Line line;
  for (int i = 0; i < header_lines && read_line(source, line); ++i) {
    width = node_width_of(line);
  }
  return width;
}

bool find_time_step(LineReader& source, const char* timestep) {
  double number = 0.0;
  read_real(timestep, timestep + std::strlen(timestep), number, ExponentLetters::e_and_d);
  Line line;
  while (skip_to_piece_starting_with(source, "DZ") && read_line(source, line)) {
    if (line_begins_with(line, "DATUM", 5)) {
      if (!read_line(source, line)) {
        return false;
      }
      if (line_begins_with(line, timestep, 10)) {
        return true;
      }
    } else if (line_begins_with(line, "ZEIT", 4)) {
      if (!read_line(source, line)) {
        return false;
      }
      double label = 0.0;
      if (read_real(line.data, line.data + content_size(line), label) && label == number) {
        return true;
      }
    }
  }
  return false;
}

bool find_data_type(LineReader& source, const char* type) {
  // Only the lines that begin like a header or like the type matter. A type
  // that begins with a line end or is empty is matched piece by piece.
  const char start[] = {'D', 'Z', type[0], '\0'};
  const bool skippable = type[0] != '\0' && type[0] != '\r' && type[0] != '\n';
  Line line;
  while ((!skippable || skip_to_piece_starting_with(source, start)) && read_line(source, line)) {
    if (is_time_step_header(line)) {
      return false;
    }
    if (line_begins_with(line, type, 4)) {
      return true;
    }
  }
  return false;
}

bool is_record_line(Line line) { return has_integer(line.data, line.data + content_size(line)); }

std::size_t cut_record_line(Line line, int node_width,
                            std::array<Record, records_per_line>& records) {
  if (node_width <= 0) {
    return 0;
  }
  // Columns are counted in the line's content, its line feed included; a
  // field that begins beyond the content holds nothing.
  const auto size = static_cast<std::int64_t>(content_size(line));
  const std::int64_t width = node_width;
  const std::int64_t stride = width + value_field_width;
  const auto field = [&](std::int64_t begin, std::int64_t count, const char*& first,
                         const char*& last) {
    const std::int64_t from = std::min(begin, size);
    const std::int64_t to = std::min(begin + count, size);
    first = line.data + from;
    last = line.data + to;
  };
  std::size_t count = 0;
  for (std::int64_t k = 0; k < records_per_line; ++k) {
    const char* first = nullptr;
    const char* last = nullptr;
    field(k * stride, width, first, last);
    Record& record = records[count];  // count < records_per_line
    if (!read_integer(first, last, record.node)) {
      break;
    }
    field(k * stride + width, value_field_width, first, last);
    record.value = 0.0;
    read_real(first, last, record.value);
    ++count;
  }
  return count;
}

}  // namespace rivlok
