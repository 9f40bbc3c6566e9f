#include "split/split_steps.h"

#include <cassert>
#include <cstring>
#include <new>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "net/net_writer.h"
#include "net/output_buffer.h"
#include "system/console.h"
#include "system/files.h"
#include "system/pending_file.h"
#include "system/process.h"
#include "system/progress.h"
#include "text/ascii_number.h"
#include "text/check.h"
#include "text/file_text.h"
#include "text/line_reader.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"

namespace rivlok {

namespace {

constexpr const char* program_name = "rivlok-split";

// The progress line of the run; every message takes it off first. Off until
// the files are written.
Progress progress{program_name};

// The totals for the summary at the end.
struct Totals {
  std::uint64_t files = 0;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
};

void say(const std::string& text) { rivlok::say(progress, text); }

// A file to write: the step and type it holds, and its name.
struct PlannedFile {
  std::uint64_t ordinal = 0;
  std::size_t type = 0;  // in options.types
  std::string name;
};

// A selected step: its ordinal, where its header line begins, and where the
// step ends (the next step's header, or the end of the source's content).
struct PlannedStep {
  std::uint64_t ordinal = 0;
  std::uint64_t header = 0;
  std::uint64_t end = 0;
};

// What a pass over the headers found.
struct Survey {
  std::uint64_t steps = 0;
  std::vector<PlannedStep> selected;   // in file order
  std::vector<PlannedFile> files;      // the selected steps' blocks of the types
  std::vector<std::uint64_t> holding;  // for each type, the selected steps holding it
  bool looks_gzip = false;
};

// Calls on_block(type) for the first block of each of the types in the time
// step the reader has just entered, in file order, with the reader just after
// the block's type line; on_block may read the block's records. A single type
// is found the converter's own way; several are matched line by line, which
// the rules of types_split_together make the same.
template <typename OnBlock>
void for_each_block(LineReader& reader, const SplitOptions& options, OnBlock on_block) {
  if (options.types.size() == 1) {
    if (find_data_type(reader, options.types[0])) {
      on_block(std::size_t{0});
    }
    return;
  }
  RIVLOK_ASSERT(options.types.size() <= max_split_types);
  const std::uint64_t all = options.types.size() == 64
                                ? ~std::uint64_t{0}
                                : (std::uint64_t{1} << options.types.size()) - 1;
  std::uint64_t found = 0;
  Line line;
  while (found != all && next_data_type_line(reader, nullptr, line)) {
    for (std::size_t type = 0; type < options.types.size(); ++type) {
      const std::uint64_t bit = std::uint64_t{1} << type;
      if ((found & bit) == 0 && line_begins_with(line, options.types[type], 4)) {
        found |= bit;
        on_block(type);
        break;  // no two types select one block
      }
    }
  }
}

// Whether the source begins as a gzip file does (1F 8B).
bool begins_like_gzip(LineReader& reader) {
  const std::span<const char> start = peek_bytes(reader, 2);
  return start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0x1f &&
         static_cast<unsigned char>(start[1]) == 0x8b;
}

// What the names checked so far have settled: the names by key, and the
// last folder found to be one (most names share their folder).
struct NameChecks {
  NameTable names;
  std::string folder;
  bool folder_checked = false;
};

// Checks that the folder of name is one. -1 when it is, else the status to
// end with (said why).
int check_folder(const std::string& name, NameChecks& checks) {
  std::string folder = folder_of_path(name.c_str());
  if (checks.folder_checked && folder == checks.folder) {
    return -1;
  }
  SystemError error;
  switch (look_up_folder(folder, error)) {
    case FolderKind::folder:
      checks.folder = std::move(folder);
      checks.folder_checked = true;
      return -1;
    case FolderKind::missing:
      say("cannot write " + quoted(name) + ": the folder " + quoted(folder) + " does not exist");
      return 2;
    case FolderKind::not_folder:
      say("cannot write " + quoted(name) + ": " + quoted(folder) + " is not a folder");
      return 2;
    case FolderKind::unknown:
      say("cannot look up " + quoted(folder) + ": " + describe(error));
      return 1;
  }
  return 1;
}

// Checks a name before anything is written to it, and notes it in checks.
// -1 when it may be written, else the status to end with (said why).
int check_name(const std::string& name, std::uint64_t ordinal, std::FILE* source,
               const SplitOptions& options, NameChecks& checks) {
  NameTable& names = checks.names;
  const std::string key = name_key(name);
  std::string_view rest = key;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    if (is_device_name(rest.substr(0, slash))) {
      say(quoted(name) + " names a device on Windows; nothing written to it");
      return 2;
    }
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  if (!name_fits_system(name.c_str())) {
    say(quoted(name) + " is too long for a file name");
    return 2;
  }
  const auto [entry, added] = names.emplace(key, ordinal);
  if (!added) {
    say("steps " + std::to_string(entry->second) + " and " + std::to_string(ordinal) +
        " would both be written to " + quoted(name) +
        " (add {n} to the pattern, or choose steps with --steps)");
    return 2;
  }
  if (const int status = check_folder(name, checks); status >= 0) {
    return status;
  }
  SystemError error;
  switch (look_up_name(name.c_str(), source, error)) {
    case NameKind::none:
      return -1;
    case NameKind::regular_file:
      if (options.force) {
        return -1;
      }
      say(quoted(name) + " exists (--force replaces it)");
      return 2;
    case NameKind::source:
      say(quoted(name) + " is the source; nothing written to it");
      return 2;
    case NameKind::other:
      say(quoted(name) +
          " is not a regular file (a link, folder or device); nothing written to it");
      return 2;
    case NameKind::unknown:
      say("cannot look up " + quoted(name) + ": " + describe(error));
      return 1;
  }
  return 1;
}

// The header-only pass over a source that can be read again: the number of
// steps, and the names of the files to write. -1 when the run goes on.
int survey(std::FILE* source, const SplitOptions& options, SplitStore& store, Survey& found) {
  LineReader reader = make_line_reader(source, store.source_block);
  found.looks_gzip = begins_like_gzip(reader);
  read_node_width(reader);
  found.holding.assign(options.types.size(), 0);
  TimeStep step;
  bool ending = false;  // the last selected step has not yet met its end
  while (next_time_step(reader, step)) {
    if (ending) {
      found.selected.back().end = step.header;
      ending = false;
    }
    ++found.steps;
    if (!is_selected(options.steps, found.steps)) {
      continue;
    }
    found.selected.push_back({found.steps, step.header, 0});
    ending = true;
    const StepNameParts parts = step_name_parts(found.steps, step.kind, step.label);
    for_each_block(reader, options, [&](std::size_t type) {
      ++found.holding[type];
      found.files.push_back(
          {found.steps, type, make_file_name(options.pattern, parts, options.types[type])});
    });
  }
  if (reader.failed) {
    say("cannot read " + quoted(options.source) + ": " + read_error_text(reader));
    return 1;
  }
  if (ending) {
    found.selected.back().end = line_reader_offset(reader);
  }
  return -1;
}

// Goes on at offset of the source, where the survey found a step to begin:
// within the bytes held without reading, else from the page it lies in.
// False (with the system's reason in error) when the source cannot be
// positioned.
bool move_reader(LineReader& reader, std::FILE* source, std::uint64_t offset, SystemError& error) {
  if (offset >= line_reader_offset(reader) && pass_over_held(reader, offset)) {
    return true;
  }
  const std::uint64_t page = offset - offset % reader_block_alignment;
  if (!seek_file(source, page, error)) {
    return false;
  }
  restart_line_reader(reader, page, static_cast<std::size_t>(offset - page));
  return true;
}

// The data types the steps of a source hold, for a message: the first four
// characters of every line in a step that is not a record line.
std::set<std::string> types_held(std::FILE* source, SplitStore& store) {
  std::set<std::string> types;
  SystemError unsaid;  // no types to list then
  if (!seek_file(source, 0, unsaid)) {
    return types;
  }
  constexpr std::size_t most = 20;
  LineReader reader = make_line_reader(source, store.source_block);
  read_node_width(reader);
  TimeStep step;
  Line line;
  while (types.size() < most && next_time_step(reader, step)) {
    while (types.size() < most && next_data_type_line(reader, nullptr, line)) {
      std::int64_t node = 0;
      const char* const end = line.data + content_size(line);
      const std::string_view type(line.data, std::min<std::size_t>(4, content_size(line)));
      if (!read_integer(line.data, end, node) &&
          type.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        types.insert(quoted_text(type));
      }
    }
  }
  return types;
}

// When the run cannot write what was asked for: no time step at all, a step
// that --steps names beyond the last, or a type that no selected step holds
// (holding: the selected steps holding each type). Said, with the status to
// end with (1); -1 when none of these holds. types_held is called only for
// the last message.
template <typename TypesHeld>
int say_shortfall(std::uint64_t steps, const std::vector<std::uint64_t>& holding, bool looks_gzip,
                  const SplitOptions& options, TypesHeld types_held) {
  const std::uint64_t needed = first_steps_needed(options.steps);
  if (steps == 0) {
    say(quoted(options.source) + ": no time step found: " +
        (looks_gzip ? "it looks gzip-compressed; decompress it first"
                    : "not a transient result file"));
    return 1;
  }
  if (needed > steps) {
    say("--steps names step " + std::to_string(needed) + ", but " + quoted(options.source) +
        " has " + counted(steps, "time step", "time steps"));
    return 1;
  }
  std::string missing;
  for (std::size_t type = 0; type < options.types.size(); ++type) {
    if (holding[type] == 0) {
      missing += (missing.empty() ? "" : " or ") + quoted(options.types[type]);
    }
  }
  if (missing.empty()) {
    return -1;
  }
  std::string text = "no selected step holds " + missing;
  const std::set<std::string> held = types_held();
  if (!held.empty()) {
    text += " (the steps hold";
    for (const std::string& type : held) {
      text += " " + type;
    }
    text += ")";
  }
  say(text);
  return 1;
}

// What a block read from a source that can be read twice must agree with
// to be whole: where its step ends, as the first pass found it, and the
// source's size then. planned is false from a pipe.
struct BlockBounds {
  bool planned = false;
  std::uint64_t step_end = 0;
  std::int64_t source_size = 0;
};

// Whether a source read from its start to here is as it was when planned:
// it still has its first size. Said (with the system's reason, or that the
// source changed) when it is not.
bool source_unchanged(std::FILE* source, std::int64_t first_size, const SplitOptions& options) {
  SystemError error;
  const std::int64_t size = file_size(source, error);
  if (size < 0 && error.code != 0) {
    say("cannot read " + quoted(options.source) + ": " + describe(error));
    return false;
  }
  if (size != first_size) {
    say(quoted(options.source) + " changed while it was read");
    return false;
  }
  return true;
}

// Whether the block the reader has just read to its end was read whole from
// an unchanged source: it ended within its step (at the step's end when the
// content ended there), and the source has its first size. Said when not.
bool block_whole(LineReader& reader, std::FILE* source, const BlockBounds& bounds,
                 const SplitOptions& options) {
  const std::uint64_t at = line_reader_offset(reader);
  if (at > bounds.step_end || (at < bounds.step_end && peek_bytes(reader, 1).empty())) {
    say(quoted(options.source) + " changed while it was read");
    return false;
  }
  return source_unchanged(source, bounds.source_size, options);
}

// Writes one step's file: the type line has just been read, its records
// follow. The file is given its name only when its block was read whole.
// The status to end with, or -1 when the run goes on.
int write_pending(PendingFile& file, LineReader& reader, std::FILE* source,
                  const BlockBounds& bounds, const SplitOptions& options, SplitStore& store,
                  const char* type, const std::string& name, int node_width,
                  const RecordFormat& format, std::uint64_t ordinal, Totals& totals) {
  OutputBuffer out = make_output_buffer(file.stream, store.target_block);
  write_net_header(out, type);
  // Each record written as the converter writes it (common lines whole);
  // the progress line moves on within a long step too.
  struct StepSink {
    NetSink net;
    const LineReader* reader;
    std::uint64_t ordinal;
    std::uint64_t shown = 0;  // net.records when the progress line was last moved on

    void moved_on() {
      constexpr std::uint64_t records_between_progress = std::uint64_t{1} << 12U;
      if (net.records - shown >= records_between_progress) {
        shown = net.records;
        show_progress(progress, reader->bytes_read, ordinal);
      }
    }
    void operator()(const Record& record) {
      net(record);
      moved_on();
    }
    bool takes_lines(int width) const { return net.takes_lines(width); }
    std::size_t lines(std::span<const char> source, int width) {
      const std::size_t taken = net.lines(source, width);
      moved_on();
      return taken;
    }
  };
  StepSink sink{NetSink{&out, format}, &reader, ordinal};
  read_records(reader, node_width, RecordValues::for_writing, sink);
  const std::uint64_t records = sink.net.records;
  if (reader.failed) {
    discard_pending_file(file);
    say("cannot read " + quoted(options.source) + ": " + read_error_text(reader));
    return 1;
  }
  if (bounds.planned && !block_whole(reader, source, bounds, options)) {
    // Cut short, grown or rewritten while the block was read: the final
    // name keeps what it held.
    discard_pending_file(file);
    return 1;
  }
  if (!flush_output(out)) {
    // Told now, in the failed write's own words (kept by the buffer): the
    // commit's close would find only the stream's error flag.
    discard_pending_file(file);
    say("cannot write " + quoted(name) + ": " + describe(out.error));
    return 1;
  }
  switch (commit_pending_file(file, name.c_str(), options.force)) {
    case Commit::done:
      break;
    case Commit::write_failed:
      say("cannot write " + quoted(name) + ": " + describe(file.error));
      return 1;
    case Commit::exists:
      say(quoted(name) + " exists (--force replaces it); made by another program meanwhile");
      return 1;
    case Commit::not_regular:
      say(quoted(name) +
          " is not a regular file (a link, folder or device); nothing written to it");
      return 1;
    case Commit::failed:
      say("cannot name " + quoted(name) + ": " + describe(file.error));
      return 1;
  }
  ++totals.files;
  totals.records += records;
  totals.bytes += out.flushed;
  if (options.verbose && !options.quiet) {
    say("wrote " + quoted(name) + " (" + counted(records, "record", "records") + ")");
  }
  return -1;
}

// The same, creating the pending file first; when memory runs out meanwhile,
// the pending file is removed before the run ends.
int write_step(LineReader& reader, std::FILE* source, const BlockBounds& bounds,
               const SplitOptions& options, SplitStore& store, const char* type,
               const std::string& name, int node_width, const RecordFormat& format,
               std::uint64_t ordinal, Totals& totals) {
  PendingFile file;
  if (!create_pending_file(name.c_str(), program_name, file)) {
    say("cannot create a file beside " + quoted(name) + ": " + describe(file.error));
    return 1;
  }
  try {
    return write_pending(file, reader, source, bounds, options, store, type, name, node_width,
                         format, ordinal, totals);
  } catch (const std::bad_alloc&) {
    if (file.stream != nullptr) {
      discard_pending_file(file);
    }
    throw;
  }
}

std::string label_text(const TimeStep& step) {
  std::string_view text(step.label.data, content_size(step.label));
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  return quoted_text(text);
}

}  // namespace

std::string types_split_together(const std::vector<const char*>& types) {
  if (types.size() > max_split_types) {
    return "at most " + std::to_string(max_split_types) + " types in one run";
  }
  for (std::size_t i = 0; types.size() > 1 && i < types.size(); ++i) {
    const char first = types[i][0];
    if (first == '\0' || first == '\r' || first == '\n' || first == ' ' || first == '\t' ||
        first == '+' || first == '-' || (first >= '0' && first <= '9')) {
      return "the type " + quoted(types[i]) +
             " can begin a record line, so it can only be split alone";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (std::strncmp(types[i], types[j], 4) == 0) {
        return "the types " + quoted(types[j]) + " and " + quoted(types[i]) +
               " select the same blocks (their first four characters)";
      }
    }
  }
  return {};
}

namespace {

// The first pass over a source that can be read twice: every name made and
// checked before the first file is written, then the source put back at its
// start. -1 when the run goes on, else the status to end with.
int plan_files(std::FILE* source, const SplitOptions& options, SplitStore& store, NameChecks& names,
               Survey& found) {
  // The survey and the writing both count offsets from the file's start.
  SystemError error;
  if (!seek_file(source, 0, error)) {
    say("cannot read " + quoted(options.source) + ": " + describe(error));
    return 1;
  }
  if (const int status = survey(source, options, store, found); status >= 0) {
    return status;
  }
  if (const int status = say_shortfall(found.steps, found.holding, found.looks_gzip, options,
                                       [source, &store] { return types_held(source, store); });
      status >= 0) {
    return status;
  }
  for (const PlannedFile& file : found.files) {
    if (const int status = check_name(file.name, file.ordinal, source, options, names);
        status >= 0) {
      return status;
    }
  }
  if (!seek_file(source, 0, error)) {
    say("cannot read " + quoted(options.source) + " again: " + describe(error));
    return 1;
  }
  return -1;
}

// The writing pass. From a file, the reader goes from one selected step's
// header straight to the next one's, as the survey found them, passing over
// the steps and blocks in between; from a pipe it reads every step in turn.
struct WritingPass {
  std::FILE* source;
  const SplitOptions& options;
  SplitStore& store;
  const Survey& found;  // empty from a pipe
  NameChecks& names;
  std::int64_t source_size;  // -1 from a pipe
  bool planned;              // the survey found the steps and names
  LineReader reader;
  bool looks_gzip = false;
  int node_width = 0;
  RecordFormat format{};
  TimeStep step{};
  std::uint64_t ordinal = 0;
  std::size_t written = 0;               // blocks, in found.files
  std::vector<std::uint64_t> holding{};  // for each type, the selected steps holding it
  std::size_t next_selected = 0;         // in found.selected
  bool changed = false;                  // a selected step is not where it was
  int status = -1;                       // the status to end with, once known
  Totals totals{};
};

WritingPass start_writing(std::FILE* source, const SplitOptions& options, SplitStore& store,
                          const Survey& found, NameChecks& names, std::int64_t source_size) {
  WritingPass pass{.source = source,
                   .options = options,
                   .store = store,
                   .found = found,
                   .names = names,
                   .source_size = source_size,
                   .planned = source_size >= 0,
                   .reader = make_line_reader(source, store.source_block)};
  pass.looks_gzip = begins_like_gzip(pass.reader);
  pass.node_width = read_node_width(pass.reader);
  const int output_width =
      options.numtarget != nullptr
          ? read_int_saturating(options.numtarget,
                                options.numtarget + std::strlen(options.numtarget))
          : default_node_width;
  pass.format = make_record_format(output_width);
  pass.holding.assign(options.types.size(), 0);
  return pass;
}

// Reads on to the next step to look at (from a file: the next selected one,
// where the survey found it). False when there is none, or the run ends.
bool enter_next_step(WritingPass& pass) {
  if (pass.planned) {
    if (pass.next_selected == pass.found.selected.size()) {
      return false;
    }
    const PlannedStep& selected = pass.found.selected[pass.next_selected++];
    SystemError error;
    if (!move_reader(pass.reader, pass.source, selected.header, error)) {
      say("cannot read " + quoted(pass.options.source) + " again: " + describe(error));
      pass.status = 1;
      return false;
    }
    pass.ordinal = selected.ordinal - 1;
  }
  if (!next_time_step(pass.reader, pass.step)) {
    pass.changed = pass.planned;  // a selected step is gone
    return false;
  }
  ++pass.ordinal;
  if (pass.planned && pass.step.header != pass.found.selected[pass.next_selected - 1].header) {
    pass.changed = true;
    return false;
  }
  return true;
}

// Writes the blocks of the types in the step just entered, each to its file.
void write_blocks(WritingPass& pass) {
  const SplitOptions& options = pass.options;
  std::uint64_t in_step = 0;  // the types found in this step, one bit each
  for_each_block(pass.reader, options, [&](std::size_t type) {
    if (pass.status >= 0) {
      return;
    }
    in_step |= std::uint64_t{1} << type;
    ++pass.holding[type];
    std::string name;
    if (pass.planned) {
      const std::vector<PlannedFile>& files = pass.found.files;
      if (pass.written == files.size() || files[pass.written].ordinal != pass.ordinal ||
          files[pass.written].type != type) {
        say(quoted(options.source) + " changed while it was read");
        pass.status = 1;
        return;
      }
      name = files[pass.written].name;
    } else {
      // From a pipe, each name is checked as its step arrives.
      name = make_file_name(options.pattern,
                            step_name_parts(pass.ordinal, pass.step.kind, pass.step.label),
                            options.types[type]);
      pass.status = check_name(name, pass.ordinal, pass.source, options, pass.names);
      if (pass.status >= 0) {
        return;
      }
    }
    const BlockBounds bounds{pass.planned,
                             pass.planned ? pass.found.selected[pass.next_selected - 1].end : 0,
                             pass.source_size};
    pass.status =
        write_step(pass.reader, pass.source, bounds, options, pass.store, options.types[type], name,
                   pass.node_width, pass.format, pass.ordinal, pass.totals);
    ++pass.written;
  });
  if (pass.status < 0 && options.verbose && !options.quiet) {
    for (std::size_t type = 0; type < options.types.size(); ++type) {
      if ((in_step & (std::uint64_t{1} << type)) == 0) {
        say("step " + std::to_string(pass.ordinal) + " (" + label_text(pass.step) + ") holds no " +
            quoted(options.types[type]) + "; passed over");
      }
    }
  }
}

// The end of the writing pass: what went wrong, or the summary.
int finish_writing(WritingPass& pass) {
  if (pass.status >= 0) {
    return pass.status;
  }
  const SplitOptions& options = pass.options;
  clear_progress(progress);
  if (pass.reader.failed) {
    say("cannot read " + quoted(options.source) + ": " + read_error_text(pass.reader));
    return 1;
  }
  if (pass.planned && (pass.changed || pass.written != pass.found.files.size())) {
    // Cut short, grown or rewritten meanwhile.
    say(quoted(options.source) + " changed while it was read");
    return 1;
  }
  if (pass.planned && !source_unchanged(pass.source, pass.source_size, options)) {
    return 1;
  }
  if (!pass.planned) {
    // From a pipe the data types cannot be looked for again.
    if (const int status = say_shortfall(pass.ordinal, pass.holding, pass.looks_gzip, options,
                                         [] { return std::set<std::string>{}; });
        status >= 0) {
      return status;
    }
  }
  if (progress.on) {
    // The summary, where the progress line was.
    const Totals& totals = pass.totals;
    say("wrote " + counted(totals.files, "file", "files") + ", " +
        counted(totals.records, "record", "records") + ", " + byte_size_text(totals.bytes) +
        " in " + seconds_text(seconds_since_start(progress)));
  }
  return 0;
}

// split_steps, but for running out of memory.
int split_or_throw(std::FILE* source, const SplitOptions& options, SplitStore& store) {
  // A source whose size cannot be told is read as a pipe is: as it comes.
  SystemError unknown_size;
  const std::int64_t source_size = file_size(source, unknown_size);
  NameChecks names;
  Survey found;
  if (source_size >= 0) {
    // Every name settled before the first file is written.
    if (const int status = plan_files(source, options, store, names, found); status >= 0) {
      return status;
    }
  }
  progress = start_progress(program_name, source_size, found.steps);
  progress.on = progress.on && !options.quiet;  // messages before this say the program too
  WritingPass pass = start_writing(source, options, store, found, names, source_size);
  while (pass.status < 0 && enter_next_step(pass)) {
    show_progress(progress, pass.reader.bytes_read, pass.ordinal);
    if (is_selected(options.steps, pass.ordinal)) {
      write_blocks(pass);
    }
  }
  return finish_writing(pass);
}

}  // namespace

int split_steps(std::FILE* source, const SplitOptions& options, SplitStore& store) {
  try {
    return split_or_throw(source, options, store);
  } catch (const std::bad_alloc&) {
    // The tables are given back by now: room enough for the message.
    say("out of memory: the names of all selected steps are kept while the files are "
        "written (fewer steps at a time with --steps)");
    return 1;
  }
}

}  // namespace rivlok
