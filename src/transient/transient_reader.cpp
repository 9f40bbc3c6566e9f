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

bool is_time_step_header(const Line& line) {
  return line_begins_with(line, "DATUM", 5) || line_begins_with(line, "ZEIT", 4);
}

}  // namespace

int read_node_width(LineReader& source, bool* from_num) {
  int width = default_node_width;
  bool num = false;
  Line line;
  for (int i = 0; i < header_lines && read_line(source, line); ++i) {
    width = node_width_of(line);
    num = line_begins_with(line, "NUM", 3);
  }
  if (from_num != nullptr) {
    *from_num = num;
  }
  return width;
}

TimeStepArgument read_time_step_argument(const char* timestep) {
  TimeStepArgument argument;
  argument.text = timestep;
  // A time step that holds no number (empty, "abc", "-") matches no ZEIT
  // label: read as 0 it would silently pick the step of time 0.
  argument.is_number = read_real(timestep, timestep + std::strlen(timestep), argument.number,
                                 ExponentLetters::e_and_d);
  return argument;
}

bool read_label_time(Line label, double& time) {
  return read_real(label.data, label.data + content_size(label), time);
}

bool label_matches(const TimeStep& step, const TimeStepArgument& argument) {
  if (step.kind == TimeStepKind::datum) {
    return line_begins_with(step.label, argument.text, 10);
  }
  double time = 0.0;
  return argument.is_number && read_label_time(step.label, time) && time == argument.number;
}

bool next_time_step(LineReader& source, TimeStep& step) {
  Line line;
  while (skip_to_piece_starting_with(source, "DZ")) {
    const std::uint64_t header = line_reader_offset(source);
    if (!read_line(source, line)) {
      break;
    }
    if (line_begins_with(line, "DATUM", 5)) {
      step.kind = TimeStepKind::datum;
    } else if (line_begins_with(line, "ZEIT", 4)) {
      step.kind = TimeStepKind::zeit;
    } else {
      continue;
    }
    step.header = header;
    return read_line(source, step.label);
  }
  return false;
}

bool find_time_step(LineReader& source, const char* timestep) {
  const TimeStepArgument argument = read_time_step_argument(timestep);
  TimeStep step;
  while (next_time_step(source, step)) {
    if (label_matches(step, argument)) {
      return true;
    }
  }
  return false;
}

bool next_data_type_line(LineReader& source, const char* type, Line& line) {
  // Only the lines that begin like a header or like the type matter. A type
  // that begins with a line end or is empty is matched piece by piece, and
  // so is every line when any line will do.
  const char start[] = {'D', 'Z', type == nullptr ? '\0' : type[0], '\0'};
  const bool skippable = type != nullptr && type[0] != '\0' && type[0] != '\r' && type[0] != '\n';
  while ((!skippable || skip_to_piece_starting_with(source, start)) && read_line(source, line)) {
    if (is_time_step_header(line)) {
      unread_line(source, line);
      return false;
    }
    if (type == nullptr || line_begins_with(line, type, 4)) {
      return true;
    }
  }
  return false;
}

bool find_data_type(LineReader& source, const char* type) {
  Line line;
  return next_data_type_line(source, type, line);
}

}  // namespace rivlok
