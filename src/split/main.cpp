// rivlok-split [--steps LIST] [--force] [--verbose] source type pattern [numtarget]
//
// Takes one data type out of every time step of a KORVAL transient result file
// in one pass, writing one net target file per step that holds it, each byte
// for byte what rivlok writes for that step. Status 0 on success, 1 when a
// file cannot be read or written (or exists without --force), 2 for a wrong
// command line or names that cannot all be written.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "split/file_names.h"
#include "split/split_steps.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/process.h"

namespace {

using namespace rivlok;

constexpr const char* help_text =
    "Usage: rivlok-split [--steps LIST] [--force] [--verbose] source type pattern [numtarget]\n"
    "Writes the data type at every time step of a KORVAL transient result file, one\n"
    "net file per step, each exactly what rivlok writes for that step.\n"
    "\n"
    "  pattern      the file names: {n} stands for the step's number, zero-padded\n"
    "               to 6 digits ({n:3}: to 3), {label} for its label (made safe for\n"
    "               a file name); at least one of them\n"
    "  numtarget    width of the node numbers in the files (default 6)\n"
    "  --steps LIST only these steps, e.g. 1,5,10-20\n"
    "  --force      replace regular files that exist (never a link, folder or device)\n"
    "  --verbose    name every file written and every step passed over\n"
    "  --help       this text\n"
    "  --version    the version\n";

constexpr ProgramText program{"rivlok-split", help_text, "rivlok-split " RIVLOK_VERSION "\n"};

// Fixed working storage, whatever the size of the source.
SplitStore store;

void say(const std::string& text) { write_text(stderr, text); }

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Whether word is a whole number as numtarget takes it: an optional sign and
// digits, nothing else.
bool is_integer_word(const char* word) {
  const char* digits = word + ((word[0] == '-' || word[0] == '+') ? 1 : 0);
  return digits[0] != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
}

// Reads the command line; -1 when the run goes on, else the status to end with.
int read_options(int argc, char** argv, SplitOptions& options) {
  std::array<const char*, 4> words{};
  std::size_t count = 0;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* const word = argv[i];
    if (is_option(word, options_done)) {
      if (const int status = answer_help_or_version(word, program); status >= 0) {
        return status;
      }
      if (std::strcmp(word, "--force") == 0) {
        options.force = true;
      } else if (std::strcmp(word, "--verbose") == 0) {
        options.verbose = true;
      } else if (std::strcmp(word, "--steps") == 0) {
        if (i + 1 == argc || !read_step_selection(argv[i + 1], options.steps)) {
          return wrong_command_line(
              program, "--steps needs a list of step numbers and ranges such as 1,5,10-20");
        }
        ++i;
      } else if (std::strcmp(word, "--") == 0) {
        options_done = true;
      } else {
        return wrong_command_line(program, std::string("unknown option '") + word + "'");
      }
    } else if (count == words.size()) {
      return wrong_command_line(program, std::string("too many arguments: '") + word + "'");
    } else {
      words[count++] = word;
    }
  }
  if (count < 3) {
    return wrong_command_line(program, "source, type and pattern are needed");
  }
  options.source = words[0];
  options.type = words[1];
  options.numtarget = words[3];
  const std::string pattern_text = words[2];  // for messages
  const char* const pattern = words[2];       // argv: lives as long as the run
  if (!read_name_pattern(pattern, options.pattern)) {
    return wrong_command_line(program, "the pattern '" + pattern_text +
                                           "' holds a {n:digits} whose digits are not 1 to 20");
  }
  if (!options.pattern.has_number && !options.pattern.has_label) {
    return wrong_command_line(
        program, "the pattern '" + pattern_text +
                     "' holds neither {n} nor {label}: every step would get the same name");
  }
  if (options.numtarget != nullptr && !is_integer_word(options.numtarget)) {
    return wrong_command_line(
        program, std::string("numtarget '") + options.numtarget + "' is not a whole number");
  }
  return -1;
}

int run(int argc, char** argv) {
  SplitOptions options;
  const int status = read_options(argc, argv, options);
  if (status >= 0) {
    return status;
  }
  std::FILE* const source = open_source(options.source);
  if (source == nullptr) {
    say("rivlok-split: cannot open " + quoted(options.source) + ": " + system_error_text() + "\n");
    return 1;
  }
  const int result = split_steps(source, options, store);
  static_cast<void>(std::fclose(source));  // read only: nothing can be lost
  return result;
}

}  // namespace

RIVLOK_MAIN(run)
