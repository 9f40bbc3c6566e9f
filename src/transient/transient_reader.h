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
#pragma once

#include "text/line_reader.h"

namespace rivlok {

inline constexpr int default_node_width = 6;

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

}  // namespace rivlok
