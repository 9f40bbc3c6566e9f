// rivlok-info [--json] [--brief] source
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
#include <string>

#include "info/listing.h"
#include "info/listing_output.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/process.h"
#include "text/line_reader.h"

namespace {

using namespace rivlok;

constexpr const char* help_text =
    "Usage: rivlok-info [--json] [--brief] source\n"
    "Lists the time steps and data-type blocks of a KORVAL transient result file:\n"
    "first a summary (steps, times, dates, data types, nodes, records), then for\n"
    "every time step the argument that makes rivlok pick it (or the earlier step\n"
    "that shadows it), for every block the type that selects it, its record\n"
    "count, node range and value range.\n"
    "\n"
    "  --brief    one line per time step: its argument and the types it holds\n"
    "  --json     one JSON document instead of text (fields: man rivlok-info)\n"
    "  --help     this text\n"
    "  --version  the version\n";

constexpr ProgramText program{"rivlok-info", help_text, "rivlok-info " RIVLOK_VERSION "\n"};

// Fixed working storage, whatever the size of the source.
std::array<char, std::size_t{128} * 1024> source_block;
ListingStore store;
ListingWriter writer;

struct Progress {
  std::FILE* source = nullptr;
  std::int64_t total = -1;
  bool shown = false;
};

void say(const std::string& text) { write_text(stderr, text); }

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

// The system's words for a failed read, after ": ". The line reader keeps no
// error code yet, so there are none to give; this is where they go once it
// does.
std::string read_error_reason(const LineReader& /*reader*/) { return ""; }

void show_progress(void* context) {
  auto& progress = *static_cast<Progress*>(context);
  const long at = std::ftell(progress.source);
  std::string text = "\rrivlok-info: " + std::to_string(at < 0 ? 0 : at / 1000000) + " MB";
  if (progress.total >= 0) {
    text += " of " + std::to_string(progress.total / 1000000) + " MB";
  }
  say(text + " read");
  progress.shown = true;
}

int run(int argc, char** argv) {
  const char* source_path = nullptr;
  bool json = false;
  bool brief = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* const word = argv[i];
    if (is_option(word, options_done)) {
      if (const int status = answer_help_or_version(word, program); status >= 0) {
        return status;
      }
      if (std::strcmp(word, "--json") == 0) {
        json = true;
      } else if (std::strcmp(word, "--brief") == 0) {
        brief = true;
      } else if (std::strcmp(word, "--") == 0) {
        options_done = true;
      } else {
        return wrong_command_line(program, std::string("unknown option '") + word + "'");
      }
    } else if (source_path == nullptr) {
      source_path = word;
    } else {
      return wrong_command_line(program, std::string("one source only, not also '") + word + "'");
    }
  }
  if (source_path == nullptr) {
    return wrong_command_line(program, "no source named");
  }

  std::FILE* const source = open_source(source_path);
  if (source == nullptr) {
    say(std::string("rivlok-info: cannot open '") + source_path + "': " + system_error_text() +
        "\n");
    return 1;
  }
  Progress progress;
  progress.source = source;
  progress.total = file_size(source);
  writer.json = json;
  writer.brief = brief;
  writer.source_path = source_path;
  if (is_terminal(stderr)) {
    writer.progress = show_progress;
    writer.progress_context = &progress;
  }
  LineReader reader = make_line_reader(source, source_block);
  const ListingTotals totals = list_source(reader, store, make_listing_sink(writer));
  const bool read_failed = reader.failed;
  const bool gzip = totals.steps == 0 && !read_failed && begins_gzip_compressed(source);
  static_cast<void>(std::fclose(source));  // read only: nothing can be lost
  if (progress.shown) {
    say("\r                                                  \r");
  }
  if (read_failed) {
    say(std::string("rivlok-info: cannot read '") + source_path + "'" + read_error_reason(reader) +
        "\n");
    return 1;
  }
  if (!finish_listing(writer, totals)) {
    say(std::string("rivlok-info: cannot hold the listing in a temporary file: ") +
        std::strerror(writer.held.error) + "\n");
    return 1;
  }
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    // errno: the reason of the last write that failed, where one did.
    say(std::string("rivlok-info: cannot write the listing to standard output") +
        (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) + "\n");
    return 1;
  }
  if (totals.steps == 0) {
    say(std::string("rivlok-info: '") + source_path + "': no time step found: " +
        (gzip ? "it looks gzip-compressed; decompress it first" : "not a transient result file") +
        "\n");
    return 1;
  }
  return 0;
}

}  // namespace

RIVLOK_MAIN(run)
