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

// What a record read the quick way holds (a record read the exact way, by
// cut_record_line, always holds its node and its double: ValueState::double_only):
//
//   rounded_only  for a writer: the value as ValueState::rounded or ::digits,
//                 the node's text in node_chars (node 0 where that is known)
//   with_double   ValueState::rounded with the double in value too; node and
//                 node_chars
//   millionths    for ordering the values as written: ValueState::rounded
//                 (never ::digits) and the node; node_chars 0
//
// Where the rounding is known, value is 0 unless asked for.
enum class RecordValues { rounded_only, with_double, millionths };

// The common record line, read in one go: when the next line has five
// records with node fields of 1 to 8 columns, ends right after the fifth
// value field, and every field has a shape that the quick field readers take
// (fixed_fields.h), stores its five records as values says, passes over the
// line and returns true. Otherwise reads nothing and returns false. shapes:
// the value field shapes met so far in this reading (fixed_fields.h).
bool read_full_record_line(LineReader& source, int node_width,
                           std::array<Record, records_per_line>& records, ValueShapes& shapes,
                           RecordValues values = RecordValues::with_double);

// Reads the record lines of the data-type block and hands every record to
// sink(const Record&), in file order. The line that ends the block is put
// back: the next read delivers it (it may be the next type or header line).
// Each record holds what its state and values say.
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
