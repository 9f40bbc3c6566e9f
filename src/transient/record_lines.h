// The record lines of a data-type block. A record line holds up to five
// records side by side, each a node field of w columns and a value field of
// 10 columns (w = node field width): with the default width a full line is 80
// columns. A field boundary ends a number even if the next character is a
// digit or a sign. The block ends at the first line that does not begin with
// an integer.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/bits.h"
#include "text/line_reader.h"
#include "text/quick_fields.h"
#include "text/record.h"
#include "transient/node_line_kernel.h"

namespace rivlok {

inline constexpr int value_field_width = 10;
inline constexpr int records_per_line = 5;

// Cuts one record line into its records, stopping at the first node field
// that holds no integer. Returns how many records were stored in records.
std::size_t cut_record_line(Line line, int node_width,
                            std::array<Record, records_per_line>& records);

// Whether a line continues the record block: it begins with an integer.
bool is_record_line(Line line);

// The common record line, read in one go: when the next line has five
// records with node fields of 1 to 8 columns, ends right after the fifth
// value field, and every field has a shape that the quick field readers take
// (quick_fields.h), stores its five records as values says (text/record.h),
// passes over the line and returns true. Otherwise reads nothing and returns
// false. shapes: the value field shapes met so far in this reading.
bool read_full_record_line(LineReader& source, int node_width,
                           std::array<Record, records_per_line>& records, ValueShapes& shapes,
                           RecordValues values);

// A sink that may also take whole record lines as they stand in the source
// (net/net_writer.h's NetSink): when takes_lines(node_width), lines(bytes,
// node_width) is shown the bytes ahead and returns how many it took, whole
// lines as the line reader delivers them (a line end last, each at most
// max_line_piece characters), or 0 when it takes not even the first. Every
// byte of the lines it takes must be one it has checked is printable ASCII
// (20 to 7E hex) or the line's CR LF or LF, so no NUL and no Ctrl-Z: the
// bytes it is shown are not searched for Ctrl-Z first, and may run on past
// one (line_reader.h: peek_unsearched_bytes).
template <class Sink>
concept LineSink = requires(Sink& sink, std::span<const char> bytes, int node_width) {
  { sink.takes_lines(node_width) } -> std::convertible_to<bool>;
  { sink.lines(bytes, node_width) } -> std::convertible_to<std::size_t>;
};

// A set of wanted nodes that also tells whether any of them lies within a
// range (low and high included), for lines_without_wanted_nodes.
template <class Wanted>
concept NodeRanges = requires(const Wanted& wanted, std::int64_t low, std::int64_t high) {
  { wanted.any_within(low, high) } -> std::convertible_to<bool>;
};

// The whole record lines at the front of ahead in which no node is wanted
// (wanted(std::int64_t node) is false for all five), as a LineSink takes
// them: lines of five records with node fields of 1 to 8 columns that
// read_node_field_quickly takes, value fields of printable ASCII only (no
// NUL, line end or Ctrl-Z) and the line end right after the fifth value
// field. Where Wanted is NodeRanges, it is asked once for a run of lines
// whether any node in their range is wanted (with AVX2, first for runs of
// lines of one size read at once, read_node_range). Such a line gives
// exactly these five nodes, whatever its values, when read record by
// record. Returns how many bytes those lines fill; 0 when the first line is
// not such a line or holds a wanted node. Where the processor has AVX2 the
// nodes of most such lines are read many lines at a time
// (node_line_kernel.h); the plain way, line by line, takes the same.
template <class Wanted>
std::size_t lines_without_wanted_nodes(std::span<const char> ahead, int node_width,
                                       const Wanted& wanted);

// The same, line by line with 64-bit words only: the way of every processor
// without AVX2, and of the lines the kernel leaves.
template <class Wanted>
std::size_t lines_without_wanted_nodes_plainly(std::span<const char> ahead, int node_width,
                                               const Wanted& wanted);

// Reads the record lines of the data-type block and hands every record to
// sink(const Record&), in file order; a LineSink that takes lines gets them
// whole where it takes them, the rest record by record. The line that ends
// the block is put back: the next read delivers it (it may be the next type
// or header line). Each record holds what its state and values say
// (text/record.h).
template <class Sink>
void read_records(LineReader& source, int node_width, RecordValues values, Sink&& sink) {
  Line line;
  std::array<Record, records_per_line> records;
  ValueShapes shapes;
  bool whole_lines = false;
  if constexpr (LineSink<Sink>) {
    whole_lines = sink.takes_lines(node_width);
  }
  for (;;) {
    if constexpr (LineSink<Sink>) {
      if (whole_lines) {
        const std::size_t taken =
            sink.lines(peek_unsearched_bytes(source, max_line_piece + 1), node_width);
        if (taken != 0) {
          skip_lines_free_of_ctrl_z(source, taken);
          continue;
        }
      }
    }
    std::size_t count = records_per_line;
    if (!read_full_record_line(source, node_width, records, shapes, values)) {
      if (!read_line(source, line)) {
        return;
      }
      if (!is_record_line(line)) {
        unread_line(source, line);
        return;
      }
      count = cut_record_line(line, node_width, records);
    }
    for (std::size_t i = 0; i < count; ++i) {
      sink(static_cast<const Record&>(records[i]));
    }
  }
}

// The size of the line end at at (LF, or CR LF), where two bytes are in
// view from there; 0 where neither stands there.
inline std::size_t line_end_at(const char* at) {
  if (at[0] == '\n') {
    return 1;
  }
  return at[0] == '\r' && at[1] == '\n' ? 2 : 0;
}

namespace record_lines_detail {

// Whether all 8 lanes (bytes) of word hold printable ASCII, 20 to 7E hex:
// no lane below 20 (subtracting 20 borrows into its high bit) and none above
// 7E (adding 1 reaches the high bit), none with the high bit set.
inline bool all_printable(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t high = 0x8080808080808080U;
  const std::uint64_t below = (word - ones * 0x20U) & ~word;
  const std::uint64_t above = (word + ones) | word;
  return ((below | above) & high) == 0;
}

}  // namespace record_lines_detail

template <class Wanted>
std::size_t lines_without_wanted_nodes_plainly(std::span<const char> ahead, int node_width,
                                               const Wanted& wanted) {
  if (node_width < 1 || node_width > static_cast<int>(max_quick_integer_field)) {
    return 0;
  }
  const auto width = static_cast<std::size_t>(node_width);
  const std::size_t stride = width + quick_value_field;
  const std::size_t size = records_per_line * stride;
  std::size_t taken = 0;
  // The line end and two bytes past it are in view: the 8-byte loads of the
  // last value field stay within the line and its line end.
  while (ahead.size() - taken >= size + 2) {
    const char* const text = ahead.data() + taken;
    const std::size_t line_end = line_end_at(text + size);
    if (line_end == 0) {
      break;
    }
    bool take = true;
    for (std::size_t k = 0; k < records_per_line && take; ++k) {
      const char* const field = text + k * stride;
      std::int64_t node = 0;
      std::uint64_t chars = 0;
      const char* const value = field + width;
      take = read_node_field_quickly<RecordValues::for_ranges>(field, width, node, chars) &&
             record_lines_detail::all_printable(load_little_endian(value, 8)) &&
             record_lines_detail::all_printable(load_little_endian(value + 2, 8)) && !wanted(node);
    }
    if (!take) {
      break;
    }
    taken += size + line_end;
  }
  return taken;
}

template <class Wanted>
std::size_t lines_without_wanted_nodes(std::span<const char> ahead, int node_width,
                                       const Wanted& wanted) {
  if (node_width < 1 || node_width > static_cast<int>(max_quick_integer_field)) {
    return 0;
  }
  std::size_t taken = 0;
  if (node_lines_available()) {
    // Many lines' nodes at a time; a line of a wanted node ends the lines
    // taken, the plain way below goes on where the kernel stops.
    NodeLines read;
    for (;;) {
      if constexpr (NodeRanges<Wanted>) {
        // Most runs of lines lie between two wanted nodes: their range
        // first, the nodes themselves only where a wanted one may be there.
        NodeRange range;
        read_node_range(ahead.subspan(taken), static_cast<std::size_t>(node_width), range);
        if (range.lines != 0) {
          // One look-up for most runs; else the first line of a wanted node
          // ends the lines taken.
          const bool look = wanted.any_within(range.least, range.greatest);
          for (std::size_t line = 0; look && line < range.lines; ++line) {
            const std::int64_t* const later = range.later.data() + 4 * line;
            if (wanted(range.first[line]) || wanted(later[0]) || wanted(later[1]) ||
                wanted(later[2]) || wanted(later[3])) {
              return taken + line * range.line_size;
            }
          }
          taken += range.lines * range.line_size;
          continue;
        }
      }
      read_node_lines(ahead.subspan(taken), static_cast<std::size_t>(node_width), read);
      bool look = read.lines != 0;
      if constexpr (NodeRanges<Wanted>) {
        look = look && wanted.any_within(read.least, read.greatest);  // one look-up
      }
      for (std::size_t line = 0; look && line < read.lines; ++line) {
        for (std::size_t k = 0; k < records_per_line; ++k) {
          if (wanted(read.nodes[line * records_per_line + k])) {
            return taken + (line == 0 ? 0 : read.ends[line - 1]);
          }
        }
      }
      taken += read.lines == 0 ? 0 : read.ends[read.lines - 1];
      if (read.lines != node_lines_batch) {
        break;
      }
    }
  }
  return taken + lines_without_wanted_nodes_plainly(ahead.subspan(taken), node_width, wanted);
}

}  // namespace rivlok
