#include "transient/transient_reader.h"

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
  // A time step that holds no number (empty, "abc", "-") matches no ZEIT
  // label: read as 0 it would silently pick the step of time 0.
  double number = 0.0;
  const bool is_number =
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
      if (is_number && read_real(line.data, line.data + content_size(line), label) &&
          label == number) {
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

}  // namespace rivlok
