// The record lines of a data-type block. A record line holds up to five
// records side by side, each a node field of w columns and a value field of
// 10 columns (w = node field width): with the default width a full line is 80
// columns. A field boundary ends a number even if the next character is a
// digit or a sign. The block ends at the first line that does not begin with
// an integer.
#pragma once

#include <array>
#include <cstddef>

#include "text/fixed_fields.h"
#include "text/line_reader.h"
#include "text/record.h"

namespace rivlok {

inline constexpr int value_field_width = 10;
inline constexpr int records_per_line = 5;

// Cuts one record line into its records, stopping at the first node field
// that holds no integer. Returns how many records were stored in records.
std::size_t cut_record_line(Line line, int node_width,
                            std::array<Record, records_per_line>& records);

// Whether a line continues the record block: it begins with an integer.
bool is_record_line(Line line);

// What the reader works out for the records of a line read in one go: the
// value rounded as the target writes it, which is all a writer needs, or the
// double too; or, for a reader that orders the values as the target writes
// them, the node number (without its text) and the rounding as millionths
// (rounded known, never digits) without the double.
enum class RecordValues { rounded_only, with_double, millionths };

// The common record line, read in one go: when the next line has five
// records with node fields of 1 to 8 columns, ends right after the fifth
// value field, and every field has a shape that the quick field readers take
// (fixed_fields.h), stores its five records, passes over the line and
// returns true. Otherwise reads nothing and returns false. Each record has
// rounded known, except with RecordValues::rounded_only, where it has rounded
// or digits known, its value is 0, and its node is 0 where node_chars is
// known; with RecordValues::millionths its value is 0, its node is set and
// its node_chars are 0. shapes: the value field shapes met so far in this
// reading (fixed_fields.h).
bool read_full_record_line(LineReader& source, int node_width,
                           std::array<Record, records_per_line>& records, ValueShapes& shapes,
                           RecordValues values = RecordValues::with_double);

// Reads the record lines of the data-type block and hands every record to
// sink(const Record&), in file order. The line that ends the block is put
// back: the next read delivers it (it may be the next type or header line).
// With RecordValues::rounded_only, a record whose rounded or digits are
// known lacks its double (value 0), and one whose node_chars are known its
// node (0; node_number gives it).
template <class Sink>
void read_records(LineReader& source, int node_width, Sink&& sink,
                  RecordValues values = RecordValues::with_double) {
  Line line;
  std::array<Record, records_per_line> records;
  ValueShapes shapes;
  for (;;) {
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

}  // namespace rivlok
