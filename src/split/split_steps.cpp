#include "split/split_steps.h"

#include <cstring>
#include <string>

#include "net/net_writer.h"
#include "net/output_buffer.h"
#include "system/console.h"
#include "system/files.h"
#include "system/process.h"
#include "text/ascii_number.h"
#include "text/line_reader.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"

namespace rivlok {

namespace {

void say(const std::string& text) { write_text(stderr, text); }

std::string quoted(const std::string& name) { return "'" + name + "'"; }

struct Progress {
  std::FILE* source = nullptr;
  std::int64_t total = -1;
  bool on = false;
  bool shown = false;
};

void show_progress(Progress& progress, std::uint64_t steps) {
  if (!progress.on) {
    return;
  }
  const long at = std::ftell(progress.source);
  std::string text = "\rrivlok-split: " + std::to_string(steps) + " steps, " +
                     std::to_string(at < 0 ? 0 : at / 1000000) + " MB";
  if (progress.total >= 0) {
    text += " of " + std::to_string(progress.total / 1000000) + " MB";
  }
  say(text + " read");
  progress.shown = true;
}

void clear_progress(Progress& progress) {
  if (progress.shown) {
    say("\r                                                            \r");
    progress.shown = false;
  }
}

// A {label} pattern store.names two steps alike: the status to end with (2).
int say_shared_name(const NamePattern& pattern, std::uint64_t earlier, std::uint64_t ordinal,
                    const std::string& label) {
  say("rivlok-split: steps " + std::to_string(earlier) + " and " + std::to_string(ordinal) +
      " would both be written to " + quoted(make_file_name(pattern, ordinal, 1, label)) +
      " (add {n} to the pattern, or choose steps with --steps)\n");
  return 2;
}

int say_too_many_labels() {
  say("rivlok-split: too many steps to tell their labels apart (add {n} to the pattern, or "
      "choose fewer steps with --steps)\n");
  return 2;
}

// The header-only pass over a source that can be read again: the step count
// (for the digits of {n}) and, for a pattern with {label} alone, whether two
// steps would share a name. -1 when the run goes on.
int survey(std::FILE* source, const SplitOptions& options, const NamePattern& pattern,
           SplitStore& store, std::uint64_t& step_count) {
  LineReader reader = make_line_reader(source, store.source_block);
  read_node_width(reader);
  TimeStep step;
  step_count = 0;
  while (next_time_step(reader, step)) {
    ++step_count;
    if (pattern.has_number || !is_selected(options.steps, step_count)) {
      continue;
    }
    const std::string label = label_for_name(step.label);
    std::uint64_t earlier = 0;
    const NameCheck check = record_name(store.names, label, step_count, earlier);
    if (check == NameCheck::shared) {
      return say_shared_name(pattern, earlier, step_count, label);
    }
    if (check == NameCheck::table_full) {
      return say_too_many_labels();
    }
  }
  if (reader.failed) {
    say("rivlok-split: cannot read " + quoted(options.source) + "\n");
    return 1;
  }
  store.names.slots.fill(NameTableSlot{});
  store.names.used = 0;
  return -1;
}

// Writes one step's file: the type line has just been read, its records
// follow. The status to end with, or -1 when the run goes on.
int write_step(std::FILE* source, LineReader& reader, const SplitOptions& options,
               SplitStore& store, const std::string& name, int node_width,
               const RecordFormat& format) {
  std::FILE* target = nullptr;
  switch (open_target(name.c_str(), source, options.force, target)) {
    case TargetOpen::opened:
      break;
    case TargetOpen::is_source:
      say("rivlok-split: " + quoted(name) + " is the source; nothing written to it\n");
      return 2;
    case TargetOpen::exists:
      say("rivlok-split: " + quoted(name) + " exists (--force replaces it)\n");
      return 1;
    case TargetOpen::failed:
      say("rivlok-split: cannot open " + quoted(name) + ": " + system_error_text() + "\n");
      return 1;
  }
  OutputBuffer out = make_output_buffer(target, store.target_block);
  write_net_header(out, options.type);
  std::uint64_t records = 0;
  // Each record written as the converter writes it.
  read_records(reader, node_width, RecordValues::for_writing,
               [&out, &records, format](const Record& record) {
                 write_net_record(out, format, record);
                 ++records;
               });
  const bool written = flush_output(out);
  if (!close_target(target) || !written) {
    say("rivlok-split: cannot write " + quoted(name) + ": " + system_error_text() + "\n");
    return 1;
  }
  if (options.verbose) {
    say("rivlok-split: wrote " + quoted(name) + " (" + std::to_string(records) + " records)\n");
  }
  return -1;
}

std::string label_text(const TimeStep& step) {
  std::string text(step.label.data, content_size(step.label));
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

}  // namespace

int split_steps(std::FILE* source, const SplitOptions& options, SplitStore& store) {
  const NamePattern pattern = read_name_pattern(options.pattern);
  Progress progress;
  progress.source = source;
  progress.total = file_size(source);
  progress.on = is_terminal(stderr);
  int digits = pipe_digits;
  if (progress.total >= 0) {
    std::uint64_t step_count = 0;
    const int status = survey(source, options, pattern, store, step_count);
    if (status >= 0) {
      return status;
    }
    digits = decimal_digits(step_count);
    if (std::fseek(source, 0, SEEK_SET) != 0) {
      say("rivlok-split: cannot read " + quoted(options.source) + " again\n");
      return 1;
    }
  }
  LineReader reader = make_line_reader(source, store.source_block);
  const int node_width = read_node_width(reader);
  const int output_width =
      options.numtarget != nullptr
          ? read_int_saturating(options.numtarget,
                                options.numtarget + std::strlen(options.numtarget))
          : 6;
  const RecordFormat format = make_record_format(output_width);
  TimeStep step;
  std::uint64_t ordinal = 0;
  while (next_time_step(reader, step)) {
    ++ordinal;
    show_progress(progress, ordinal);
    if (!is_selected(options.steps, ordinal)) {
      continue;
    }
    const std::string label = label_for_name(step.label);
    const std::string described = label_text(step);
    if (!pattern.has_number && progress.total < 0) {
      // From a pipe the store.names are checked as the steps come.
      std::uint64_t earlier = 0;
      const NameCheck check = record_name(store.names, label, ordinal, earlier);
      if (check != NameCheck::unique) {
        clear_progress(progress);
        return check == NameCheck::shared ? say_shared_name(pattern, earlier, ordinal, label)
                                          : say_too_many_labels();
      }
    }
    if (!find_data_type(reader, options.type)) {
      if (options.verbose) {
        clear_progress(progress);
        say("rivlok-split: step " + std::to_string(ordinal) + " (" + described + ") holds no " +
            quoted(options.type) + "; passed over\n");
      }
      continue;
    }
    const std::string name = make_file_name(pattern, ordinal, digits, label);
    clear_progress(progress);
    const int status = write_step(source, reader, options, store, name, node_width, format);
    if (status >= 0) {
      return status;
    }
  }
  clear_progress(progress);
  if (reader.failed) {
    say("rivlok-split: cannot read " + quoted(options.source) + "\n");
    return 1;
  }
  return 0;
}

}  // namespace rivlok
