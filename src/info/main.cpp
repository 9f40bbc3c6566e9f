// rivlok-info [--json] source
//
// Lists what a KORVAL transient result file holds: the node field width, every
// time step with the time-step argument that makes rivlok pick it, and every
// data-type block in it with its record count, node range and value range.
// Status 0 on success, 1 when the file cannot be read or the listing cannot
// be written, 2 for a wrong command line.
#include <array>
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
    "Usage: rivlok-info [--json] source\n"
    "Lists the time steps and data-type blocks of a KORVAL transient result file:\n"
    "for every time step the argument that makes rivlok pick it (or the earlier\n"
    "step that shadows it), for every block the type that selects it, its record\n"
    "count, node range and value range.\n"
    "\n"
    "  --json     one JSON document instead of text (fields: man rivlok-info)\n"
    "  --help     this text\n"
    "  --version  the version\n";

constexpr ProgramText program{"rivlok-info", help_text, "rivlok-info " RIVLOK_VERSION "\n"};

// Fixed working storage, whatever the size of the source.
std::array<char, std::size_t{128} * 1024> source_block;
std::array<char, std::size_t{128} * 1024> rescan_block;
ListingStore store;
ListingWriter writer;

struct Progress {
  std::FILE* source = nullptr;
  std::int64_t total = -1;
  bool shown = false;
};

void say(const std::string& text) { write_text(stderr, text); }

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
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* const word = argv[i];
    if (is_option(word, options_done)) {
      if (const int status = answer_help_or_version(word, program); status >= 0) {
        return status;
      }
      if (std::strcmp(word, "--json") == 0) {
        json = true;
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
  if (progress.total >= 0) {
    // A file can be read a second time, where a pipe cannot.
    store.steps.source_path = source_path;
    store.steps.rescan_block = rescan_block.data();
    store.steps.rescan_capacity = rescan_block.size();
  }
  writer.json = json;
  writer.source_path = source_path;
  if (is_terminal(stderr)) {
    writer.progress = show_progress;
    writer.progress_context = &progress;
  }
  LineReader reader = make_line_reader(source, source_block);
  const ListingTotals totals = list_source(reader, store, make_listing_sink(writer));
  const bool read_failed = reader.failed;
  static_cast<void>(std::fclose(source));  // read only: nothing can be lost
  if (progress.shown) {
    say("\r                                                  \r");
  }
  if (read_failed) {
    say(std::string("rivlok-info: cannot read '") + source_path + "'\n");
    return 1;
  }
  finish_listing(writer, totals);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    say("rivlok-info: cannot write the listing to standard output\n");
    return 1;
  }
  return 0;
}

}  // namespace

RIVLOK_MAIN(run)
