// Reading a KORVAL transient result file, front to back in one pass:
//
//   lines 1-6        anything, passed over
//   line 7           "NUM" and the node field width (default 6 without it)
//   from line 8 on   time steps, each a header line and a label line:
//                      DATUM  then a date DD.MM.YYYY in the label's first 10 columns
//                      ZEIT   then a real number
//                    inside a time step, data-type blocks: a line beginning
//                    with the four-character type name (e.g. POTE), then
//                    record lines up to the first line that does not begin
//                    with an integer.
//
// A record line holds up to five records side by side, each a node field of
// w columns and a value field of 10 columns (w = node field width): with the
// default width a full line is 80 columns. A field boundary ends a number even
// if the next character is a digit or a sign.
//
// The four stages are called in order, each going on from the line where the
// previous one stopped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/line_reader.h"

namespace rivlok {

inline constexpr int default_node_width = 6;
inline constexpr int value_field_width = 10;
inline constexpr int records_per_line = 5;

struct Record {
  std::int64_t node = 0;
  double value = 0.0;

  bool operator==(const Record&) const = default;
};

// Reads the first seven lines and returns the node field width given on the
// last of them that could be read.
int read_node_width(LineReader& source);

// Reads on to the first time step whose label matches timestep: compared as
// text (first 10 characters) after DATUM, as a number after ZEIT. When found,
// the source stands after the label line.
bool find_time_step(LineReader& source, const char* timestep);

// Reads on within the current time step to the line that begins with the
// first four characters of type. When found, the source stands after it.
bool find_data_type(LineReader& source, const char* type);

// Cuts one record line into its records, stopping at the first node field
// that holds no integer. Returns how many records were stored in records.
std::size_t cut_record_line(Line line, int node_width,
                            std::array<Record, records_per_line>& records);

// Whether a line continues the record block: it begins with an integer.
bool is_record_line(Line line);

// Reads the record lines of the data-type block and hands every record to
// sink(const Record&), in file order.
template <class Sink>
void read_records(LineReader& source, int node_width, Sink&& sink) {
  Line line;
  std::array<Record, records_per_line> records;
  while (read_line(source, line) && is_record_line(line)) {
    const std::size_t count = cut_record_line(line, node_width, records);
    for (std::size_t i = 0; i < count; ++i) {
      sink(static_cast<const Record&>(records[i]));
    }
  }
}

}  // namespace rivlok
