// rivlok-info [OPTION]... source
//
// Lists what a KORVAL transient result file holds: a summary of the whole
// file, then every time step with the time-step argument that makes rivlok
// pick it, and every data-type block in it with its record count, node range
// and value range (--brief: one line per step). Status 0 on success, 1 when
// the file cannot be read, holds no time step or the listing cannot be
// written, 2 for a wrong command line.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "info/listing_output.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/process.h"
#include "system/progress.h"
#include "text/file_text.h"
#include "text/line_reader.h"
#include "transient/listing.h"

namespace {

using namespace rivlok;

constexpr const char* help_text =
    "Usage: rivlok-info [OPTION]... source\n"
    "Lists the time steps and data-type blocks of a KORVAL transient result file:\n"
    "first a summary (steps, times, dates, data types, nodes, records), then for\n"
    "every time step the argument that makes rivlok pick it (or the earlier step\n"
    "that shadows it), for every block the type that selects it, its record\n"
    "count, node range and value range.\n"
    "\n"
    "  source         the transient result file; - for standard input\n"
    "  -b, --brief    one line per time step: its argument and the types it holds\n"
    "  -j, --json     one JSON document instead of text (fields: man rivlok-info)\n"
    "  -q, --quiet    nothing but errors on standard error (no progress line)\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "  --             the words after it are no options\n"
    "\n"
    "On Windows the manual is rivlok-info.html beside the program.\n";

constexpr ProgramText program{"rivlok-info", help_text,
                              "rivlok-info (rivlok) " RIVLOK_VERSION "\n"};

enum OptionIndex : int { brief_option, json_option, quiet_option };
constexpr std::array<OptionRule, 3> options_known = {{
    {"brief", 'b', false},
    {"json", 'j', false},
    {"quiet", 'q', false},
}};

// Fixed working storage, whatever the size of the source.
alignas(reader_block_alignment) std::array<char, source_block_size> source_block;
ListingStore store;
ListingWriter writer;

// The progress line; every message takes it off first.
Progress progress{"rivlok-info"};

void say(const std::string& text) { rivlok::say(progress, text); }

// What the listing's progress calls need: the bytes the reader has read.
struct ProgressSource {
  const LineReader* reader = nullptr;
};

// Whether the source begins with the gzip signature (1f 8b). Asked only once
// the listing found no time step, where the source can be read again from
// its start (a file; a pipe cannot say). The listing's own look at the first
// bytes is its reading: a look ahead of it here would cost the record loop
// its inlined look ahead (an extra caller of peek_bytes).
bool begins_gzip_compressed(std::FILE* source) {
  std::array<unsigned char, 2> start{};
  return std::fseek(source, 0, SEEK_SET) == 0 &&
         std::fread(start.data(), 1, start.size(), source) == start.size() && start[0] == 0x1f &&
         start[1] == 0x8b;
}

void say_cannot_write(int error) {
  say(std::string("cannot write the listing to standard output: ") + std::strerror(error));
}

void show_listing_progress(void* context) {
  const auto& watched = *static_cast<const ProgressSource*>(context);
  show_progress(progress, watched.reader->bytes_read, 0);
}

int list(int argc, char** argv) {
  const char* source_path = nullptr;
  bool json = false;
  bool brief = false;
  bool quiet = false;
  std::vector<CommandWord> words;
  if (const int status = read_command_line(argc, argv, program, options_known, words);
      status >= 0) {
    return status;
  }
  for (const CommandWord& word : words) {
    switch (word.option) {
      case brief_option:
        brief = true;
        break;
      case json_option:
        json = true;
        break;
      case quiet_option:
        quiet = true;
        break;
      default:
        if (source_path != nullptr) {
          return wrong_command_line(program,
                                    std::string("one source only, not also '") + word.text + "'");
        }
        source_path = word.text;
    }
  }
  if (source_path == nullptr) {
    return wrong_command_line(program, "no source named");
  }

  // Closed at the start, standard output was given /dev/null's number: the
  // listing would vanish there.
  if (const int error = standard_descriptor_error(1); error != 0) {
    say_cannot_write(error);
    return 1;
  }
  SystemError open_error;
  std::FILE* const source = open_source_operand(source_path, open_error);
  if (source == nullptr) {
    say("cannot open " + quoted(source_path) + ": " + describe(open_error));
    return 1;
  }
  SystemError unknown_size;  // the progress line then shows bytes alone
  progress = start_progress("rivlok-info", file_size(source, unknown_size), 0);
  progress.on = progress.on && !quiet;
  writer.json = json;
  writer.brief = brief;
  writer.source_path = source_path;
  LineReader reader = make_line_reader(source, source_block);
  ProgressSource watched{&reader};
  if (progress.on) {
    writer.progress = show_listing_progress;
    writer.progress_context = &watched;
  }
  const ListingTotals totals = list_source(reader, store, make_listing_sink(writer));
  const bool read_failed = reader.failed;
  const bool gzip =
      totals.steps == 0 && !read_failed && source != stdin && begins_gzip_compressed(source);
  close_source_operand(source);
  clear_progress(progress);
  if (read_failed) {
    say("cannot read " + quoted(source_path) + ": " + read_error_text(reader));
    return 1;
  }
  if (!finish_listing(writer, totals)) {
    say(std::string("cannot hold the listing in a temporary file: ") +
        std::strerror(writer.held.error));
    return 1;
  }
  if (const int error = close_output_stream(stdout, writer.write_error); error != 0) {
    say_cannot_write(error);
    return 1;
  }
  if (totals.steps == 0) {
    say(quoted(source_path) + ": no time step found: " +
        (gzip ? "it looks gzip-compressed; decompress it first" : "not a transient result file"));
    return 1;
  }
  return 0;
}

// The listing, and out of memory said as a failure: the table of the steps'
// labels grows with their number.
int run(int argc, char** argv) {
  try {
    return list(argc, argv);
  } catch (const std::bad_alloc&) {
    std::vector<StepTableSlot>().swap(store.steps.slots);  // room for the message
    std::vector<char>().swap(writer.held.memory);
    say("out of memory");
    return 1;
  }
}

}  // namespace

RIVLOK_MAIN(run)
