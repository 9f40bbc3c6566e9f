// rivlok-series [--steps LIST] [--csv | --json] source type node...
//
// The values of one data type at chosen nodes over the time steps of a KORVAL
// transient result file, in one pass: one row per time step that holds the
// type, values as the net file writes them. Status 0 on success, 1 when the
// file cannot be read, no step holds the type, a node is in none of them, or
// the output cannot be written; 2 for a wrong command line.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "net/fixed_format.h"
#include "net/listed_value.h"
#include "net/output_buffer.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/process.h"
#include "system/progress.h"
#include "text/check.h"
#include "text/file_text.h"
#include "text/line_reader.h"
#include "text/shortest.h"
#include "transient/step_selection.h"
#include "transient/transient_reader.h"
#include "transient/type_steps.h"

namespace {

using namespace rivlok;

constexpr const char* help_text =
    "Usage: rivlok-series [OPTION]... source type node...\n"
    "Writes the values of one data type at the given nodes over every time step\n"
    "of a KORVAL transient result file that holds the type, read in one pass:\n"
    "one row per step (step, kind, label, time, then one column per node),\n"
    "values as the net file writes them, empty where a step lacks the node.\n"
    "\n"
    "  source            the transient result file; - for standard input\n"
    "  -s, --steps=LIST  only these steps, e.g. 1,5,10-20\n"
    "      --csv         CSV (the default): a header line, then one line per step\n"
    "      --json        one JSON document instead (fields: man rivlok-series)\n"
    "  -q, --quiet       nothing but errors on standard error (no progress line)\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n"
    "  --                the words after it are no options\n"
    "\n"
    "On Windows the manual is rivlok-series.html beside the program.\n";

constexpr ProgramText program{"rivlok-series", help_text,
                              "rivlok-series (rivlok) " RIVLOK_VERSION "\n"};

enum OptionIndex : int { steps_option, csv_option, json_option, quiet_option };
constexpr std::array<OptionRule, 4> options_known = {{
    {"steps", 's', true},
    {"csv", '\0', false},
    {"json", '\0', false},
    {"quiet", 'q', false},
}};

// Fixed working storage, whatever the size of the source.
alignas(reader_block_alignment) std::array<char, source_block_size> source_block;
LabelStore label_store;

// The progress line; every message takes it off first.
Progress progress{"rivlok-series"};

void say(const std::string& text) { rivlok::say(progress, text); }

// Standard output through a buffer of fixed size (the writer the net files
// are written through). After a write fails, nothing more is written; the
// buffer keeps its reason.
std::array<char, std::size_t{64} * 1024> output_block{};
OutputBuffer output = make_output_buffer(stdout, output_block);

void say_cannot_write(int error) {
  say(std::string("cannot write the series to standard output: ") + std::strerror(error));
}

void append(OutputBuffer& out, const char* text, std::size_t size) { put_bytes(out, text, size); }

void append(OutputBuffer& out, const char* text) { append(out, text, std::strlen(text)); }

void append(OutputBuffer& out, const std::string& text) { append(out, text.data(), text.size()); }

// Text from the file or the command line, by the one rule for such text
// (text/file_text.h), through one scratch text kept for the run.
std::string text_scratch;

void append_csv_text(OutputBuffer& out, const char* text, std::size_t size) {
  text_scratch.clear();
  append_csv_cell(text_scratch, std::string_view(text, size));
  append(out, text_scratch);
}

void append_json_text(OutputBuffer& out, std::string_view text) {
  text_scratch.clear();
  append_quoted_text(text_scratch, text);
  append(out, text_scratch);
}

// Numbers JSON cannot hold (an infinity; a negative zero, which JSON readers
// make 0) are null there, with their text in the field named like it with
// _text. CSV gives an infinity as inf or -inf, which pandas and spreadsheets
// read as a number.
bool is_json_number(double value) {
  return std::isfinite(value) && !(value == 0.0 && std::signbit(value));
}

bool is_json_number(const ListedValue& value) {
  return value.has_millionths || is_json_number(value.value);
}

void append_shortest(OutputBuffer& out, double value) {
  std::array<char, max_shortest_chars> text{};
  append(out, text.data(), write_shortest(value, text.data()));
}

// The time of a ZEIT step: in JSON the field time (and time_text where
// needed), in CSV one cell.
void append_time(OutputBuffer& out, const TypeStep& step, bool json) {
  if (!json) {
    if (step.has_time && std::isinf(step.time)) {
      append(out, step.time < 0 ? "-inf" : "inf");
    } else if (step.has_time) {
      append_shortest(out, step.time);
    }
    return;
  }
  if (!step.has_time || !is_json_number(step.time)) {
    append(out, "null");
  } else {
    append_shortest(out, step.time);
  }
  if (step.has_time && !is_json_number(step.time)) {
    append(out, ", \"time_text\": \"");
    append_shortest(out, step.time);
    append(out, "\"");
  }
}

struct Options {
  const char* source = nullptr;
  const char* type = nullptr;
  std::vector<std::int64_t> nodes;
  std::vector<const char*> node_words;
  StepSelection steps;
  bool json = false;
  bool quiet = false;
};

// Collects a step's values at the nodes and writes its row.
struct SeriesWriter {
  const Options* options = nullptr;
  const NodeColumns* columns = nullptr;
  const LineReader* reader = nullptr;
  std::vector<ListedValue> values;
  std::vector<bool> present;
  std::vector<bool> ever_present;
  std::uint64_t rows = 0;
  std::uint64_t steps_seen = 0;

  void between_steps() { show_progress(progress, reader->bytes_read, ++steps_seen); }

  [[nodiscard]] bool wants(std::uint64_t ordinal) const {
    return is_selected(options->steps, ordinal);
  }

  void step(const TypeStep& step) {
    std::fill(present.begin(), present.end(), false);
    const char* const kind = keyword_of(step.kind);
    if (options->json) {
      append(output, rows == 0 ? "\n    {\"step\": " : ",\n    {\"step\": ");
      append(output, std::to_string(step.ordinal));
      append(output, ", \"kind\": \"");
      append(output, kind);
      append(output, "\", \"label\": ");
      append_json_text(output, std::string_view(step.label, step.label_size));
      append(output, ", \"time\": ");
      append_time(output, step, true);
      append(output, ", \"values\": [");
    } else {
      append(output, std::to_string(step.ordinal));
      append(output, ",");
      append(output, kind);
      append(output, ",");
      append_csv_text(output, step.label, step.label_size);
      append(output, ",");
      append_time(output, step, false);
    }
    ++rows;
  }

  // Lines of no node asked for are passed over whole, their values unread.
  [[nodiscard]] static bool takes_lines(int /*node_width*/) { return true; }
  [[nodiscard]] std::size_t lines(std::span<const char> bytes, int node_width) const {
    return lines_without_wanted_nodes(bytes, node_width, *columns);
  }

  void record(const Record& record) {
    columns->for_each_column(node_number(record), [this, &record](std::size_t column) {
      if (!present[column]) {  // the first record of a node in the block counts
        present[column] = true;
        values[column] = listed_value(record);
      }
    });
  }

  void step_end() {
    std::array<char, max_fixed_chars> text{};
    bool all_json_numbers = true;
    for (std::size_t column = 0; column < values.size(); ++column) {
      const bool number = !present[column] || is_json_number(values[column]);
      all_json_numbers = all_json_numbers && number;
      if (options->json) {
        append(output, column == 0 ? "" : ", ");
        if (!present[column] || !number) {
          append(output, "null");
        } else {
          append(output, text.data(), write_listed_value(values[column], text.data()));
        }
      } else {
        append(output, ",");
        if (present[column] && std::isinf(values[column].value) && !values[column].has_millionths) {
          append(output, values[column].value < 0 ? "-inf" : "inf");
        } else if (present[column]) {
          append(output, text.data(), write_listed_value(values[column], text.data()));
        }
      }
      if (present[column]) {
        ever_present[column] = true;
      }
    }
    if (options->json && !all_json_numbers) {
      append_values_text();
    }
    append(output, options->json ? "]}" : "\n");
  }

  // The values JSON cannot hold, as the net file writes them; null for the
  // others.
  void append_values_text() {
    std::array<char, max_fixed_chars> text{};
    append(output, "], \"values_text\": [");
    for (std::size_t column = 0; column < values.size(); ++column) {
      append(output, column == 0 ? "" : ", ");
      if (!present[column] || is_json_number(values[column])) {
        append(output, "null");
      } else {
        append(output, "\"");
        append(output, text.data(), write_listed_value(values[column], text.data()));
        append(output, "\"");
      }
    }
  }
};

// Reads the command line into options; returns -1 to go on, else the status
// to end with.
int read_options(int argc, char** argv, Options& options) {
  std::vector<CommandWord> words;
  if (const int status = read_command_line(argc, argv, program, options_known, words);
      status >= 0) {
    return status;
  }
  for (const CommandWord& word : words) {
    switch (word.option) {
      case steps_option:
        if (!read_step_selection(word.text, options.steps)) {
          return wrong_command_line(
              program, "--steps needs a list of step numbers and ranges such as 1,5,10-20");
        }
        break;
      case json_option:
        options.json = true;
        break;
      case csv_option:
        options.json = false;
        break;
      case quiet_option:
        options.quiet = true;
        break;
      default:
        if (options.source == nullptr) {
          options.source = word.text;
        } else if (options.type == nullptr) {
          options.type = word.text;
        } else {
          std::int64_t node = 0;
          const char* const end = word.text + std::strlen(word.text);
          const auto [at, error] = std::from_chars(word.text, end, node);
          if (error != std::errc{} || at != end) {
            return wrong_command_line(program,
                                      "not a node number: '" + std::string(word.text) + "'");
          }
          options.nodes.push_back(node);
          options.node_words.push_back(word.text);
        }
    }
  }
  if (options.source == nullptr) {
    return wrong_command_line(program, "no source named");
  }
  if (options.type == nullptr) {
    return wrong_command_line(program, "no data type named");
  }
  if (options.nodes.empty()) {
    return wrong_command_line(program, "no node named");
  }
  return -1;
}

int write_series(int argc, char** argv) {
  Options options;
  if (const int status = read_options(argc, argv, options); status >= 0) {
    return status;
  }
  // Closed at the start, standard output was given /dev/null's number: the
  // series would vanish there.
  if (const int error = standard_descriptor_error(1); error != 0) {
    say_cannot_write(error);
    return 1;
  }
  SystemError open_error;
  std::FILE* const source = open_source_operand(options.source, open_error);
  if (source == nullptr) {
    say("cannot open " + quoted(options.source) + ": " + describe(open_error));
    return 1;
  }
  SystemError unknown_size;  // the progress line then shows bytes alone
  progress = start_progress("rivlok-series", file_size(source, unknown_size), 0);
  progress.on = progress.on && !options.quiet;

  const NodeColumns columns(options.nodes);
  SeriesWriter writer;
  writer.options = &options;
  writer.columns = &columns;
  writer.values.resize(options.nodes.size());
  writer.present.resize(options.nodes.size());
  writer.ever_present.resize(options.nodes.size());

  if (options.json) {
    append(output, "{\n  \"source\": ");
    append_json_text(output, options.source);
    append(output, ",\n  \"type\": ");
    append_json_text(output, options.type);
    append(output, ",\n  \"nodes\": [");
    for (std::size_t i = 0; i < options.nodes.size(); ++i) {
      append(output, i == 0 ? "" : ", ");
      append(output, std::to_string(options.nodes[i]));
    }
    append(output, "],\n  \"steps\": [");
  } else {
    append(output, "step,kind,label,time");
    for (const std::int64_t node : options.nodes) {
      append(output, "," + std::to_string(node));
    }
    append(output, "\n");
  }

  LineReader reader = make_line_reader(source, source_block);
  writer.reader = &reader;
  const int node_width = read_node_width(reader);
  // The values are wanted as the net file writes them only: their rounding
  // (millionths) without their doubles, as rivlok-info reads them.
  const std::uint64_t steps = walk_type_steps(reader, node_width, options.type,
                                              RecordValues::for_ranges, writer, label_store);
  const bool read_failed = reader.failed;
  const std::string read_error = read_failed ? read_error_text(reader) : "";
  close_source_operand(source);
  clear_progress(progress);
  if (options.json) {
    append(output, writer.rows == 0 ? "]\n}\n" : "\n  ]\n}\n");
  }
  // A failed write's reason is an errno value on every system (from_write).
  RIVLOK_ASSERT(!output.error.win32);
  flush_output(output);
  if (const int error = close_output_stream(stdout, output.failed ? output.error.code : 0);
      error != 0) {
    say_cannot_write(error);
    return 1;
  }
  if (read_failed) {
    say("cannot read " + quoted(options.source) + ": " + read_error);
    return 1;
  }
  // (A file with no time step at all is a file in which none holds the type.)
  if (const std::uint64_t needed = first_steps_needed(options.steps);
      steps != 0 && needed > steps) {
    say("--steps names step " + std::to_string(needed) + ", but " + quoted(options.source) +
        " has " + counted(steps, "time step", "time steps"));
    return 1;
  }
  if (writer.rows == 0) {
    say("no time step holds data type " + quoted(options.type));
    return 1;
  }
  int status = 0;
  for (std::size_t column = 0; column < options.nodes.size(); ++column) {
    if (!writer.ever_present[column]) {
      say("node " + std::string(options.node_words[column]) + " is in no block of data type " +
          quoted(options.type));
      status = 1;
    }
  }
  return status;
}

// The series, and out of memory said as a failure: the tables of the nodes
// asked for grow with their number.
int run(int argc, char** argv) {
  try {
    return write_series(argc, argv);
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return 1;
  }
}

}  // namespace

RIVLOK_MAIN(run)
