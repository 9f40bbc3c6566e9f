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
// The record lines are read by record_lines.h. The four stages are called in order, each going on
// from the line where the previous one stopped.
//
// The same stages visit every time step and every data-type block in file
// order (next_time_step, next_data_type_line): the converter searches with
// them, and the companion programs walk the whole file with them.
#pragma once

#include <cstdint>

#include "text/line_reader.h"

namespace rivlok {

inline constexpr int default_node_width = 6;

enum class TimeStepKind : std::uint8_t { datum, zeit };

// The keyword of a step's header, as every output names the kind.
constexpr const char* keyword_of(TimeStepKind kind) {
  return kind == TimeStepKind::datum ? "DATUM" : "ZEIT";
}

// A time step as the search meets it: its header line and its label line.
struct TimeStep {
  TimeStepKind kind = TimeStepKind::datum;
  Line label;                // valid until the next read from the source
  std::uint64_t header = 0;  // where its header line begins (line_reader_offset)
};

// The time-step argument in the two forms it is compared in: as text (its
// first 10 characters) after DATUM, as a number after ZEIT.
struct TimeStepArgument {
  const char* text = "";
  double number = 0.0;
  bool is_number = false;  // a text that holds no number matches no ZEIT label
};

TimeStepArgument read_time_step_argument(const char* timestep);

// The number a ZEIT label holds; false when it holds none.
bool read_label_time(Line label, double& time);

// Whether the argument picks this time step.
bool label_matches(const TimeStep& step, const TimeStepArgument& argument);

// Reads on to the next time-step header and reads its label (which is never
// itself taken as a header). False at the end of the source, also when the
// header is the last line.
bool next_time_step(LineReader& source, TimeStep& step);

// Reads on within the current time step to the next line that begins with
// the first four characters of type, or with type == nullptr to the next line
// of any kind. False at the end of the source or at the next time step's
// header, which is put back: the next read, or next_time_step, meets it.
bool next_data_type_line(LineReader& source, const char* type, Line& line);

// Reads the first seven lines and returns the node field width given on the
// last of them that could be read; from_num, when given, tells whether that
// line begins with NUM (else the width is the default).
int read_node_width(LineReader& source, bool* from_num = nullptr);

// Reads on to the first time step whose label matches timestep: compared as
// text (first 10 characters) after DATUM, as a number after ZEIT. When found,
// the source stands after the label line.
bool find_time_step(LineReader& source, const char* timestep);

// Reads on within the current time step to the line that begins with the
// first four characters of type. When found, the source stands after it.
bool find_data_type(LineReader& source, const char* type);

}  // namespace rivlok
