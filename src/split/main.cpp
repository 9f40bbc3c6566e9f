// rivlok-split [OPTION]... source type pattern [numtarget]
//
// Takes one data type out of every time step of a KORVAL transient result file
// in one pass, writing one net target file per step that holds it, each byte
// for byte what rivlok writes for that step. Status 0 on success, 1 when
// nothing can be written or a file cannot be read or written, 2 for a wrong
// command line or names that cannot all be written.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "split/file_names.h"
#include "split/split_steps.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/process.h"

namespace {

using namespace rivlok;

constexpr const char* help_text =
    "Usage: rivlok-split [OPTION]... source type pattern [numtarget]\n"
    "Writes the data type at every time step of a KORVAL transient result file, one\n"
    "net file per step, each exactly what rivlok writes for that step.\n"
    "\n"
    "  source       the transient result file; - for standard input\n"
    "  pattern      the file names: {n} stands for the step's number, zero-padded\n"
    "               to 6 digits ({n:3}: to 3), {label} for its label (made safe for\n"
    "               a file name), {date} for a date DD.MM.YYYY as YYYY-MM-DD,\n"
    "               {time} for a time in its shortest spelling, {type} for the\n"
    "               data type; at least one of the first four\n"
    "  numtarget    width of the node numbers in the files (default 6)\n"
    "  -s, --steps=LIST  only these steps, e.g. 1,5,10-20\n"
    "  -t, --type=TYPE   also this data type, in the same pass (again for more);\n"
    "                    the pattern needs {type}\n"
    "  -f, --force       replace regular files that exist (never a link, folder or\n"
    "                    device)\n"
    "  -v, --verbose     name every file written and every step passed over\n"
    "  -q, --quiet       nothing but errors (no progress line, no summary)\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n"
    "  --                the words after it are no options (a type such as ----)\n"
    "\n"
    "Files appear under their names only when complete. Details: man rivlok-split\n"
    "(on Windows: rivlok-split.html beside the program).\n";

constexpr ProgramText program{"rivlok-split", help_text,
                              "rivlok-split (rivlok) " RIVLOK_VERSION "\n"};

enum Option : int { steps, type, force, verbose, quiet };
constexpr std::array<OptionRule, 5> options_known = {{
    {"steps", 's', true},
    {"type", 't', true},
    {"force", 'f', false},
    {"verbose", 'v', false},
    {"quiet", 'q', false},
}};

// Fixed working storage, whatever the size of the source.
SplitStore store;

// Whether word is a whole number as numtarget takes it: an optional sign and
// digits, nothing else.
bool is_integer_word(const char* word) {
  const char* digits = word + ((word[0] == '-' || word[0] == '+') ? 1 : 0);
  return digits[0] != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
}

// Reads the command line; -1 when the run goes on, else the status to end with.
int read_options(int argc, char** argv, SplitOptions& options) {
  std::vector<CommandWord> words;
  if (const int status = read_command_line(argc, argv, program, options_known, words);
      status >= 0) {
    return status;
  }
  std::array<const char*, 4> operands{};
  std::size_t count = 0;
  std::vector<const char*> more_types;
  for (const CommandWord& word : words) {
    switch (word.option) {
      case Option::steps:
        if (!read_step_selection(word.text, options.steps)) {
          return wrong_command_line(
              program, "--steps needs a list of step numbers and ranges such as 1,5,10-20");
        }
        break;
      case Option::type:
        more_types.push_back(word.text);
        break;
      case Option::force:
        options.force = true;
        break;
      case Option::verbose:
        options.verbose = true;
        break;
      case Option::quiet:
        options.quiet = true;
        break;
      default:
        if (count == operands.size()) {
          return wrong_command_line(program,
                                    std::string("too many arguments: '") + word.text + "'");
        }
        operands[count++] = word.text;
    }
  }
  if (count < 3) {
    return wrong_command_line(program, "source, type and pattern are needed");
  }
  options.source = operands[0];
  options.types.push_back(operands[1]);
  options.types.insert(options.types.end(), more_types.begin(), more_types.end());
  options.numtarget = operands[3];
  const char* const pattern = operands[2];  // argv: lives as long as the run
  if (!read_name_pattern(pattern, options.pattern)) {
    return wrong_command_line(program, std::string("the pattern '") + pattern +
                                           "' holds a {n:digits} whose digits are not 1 to 20");
  }
  if (!options.pattern.has_number && !options.pattern.has_label) {
    return wrong_command_line(program, std::string("the pattern '") + pattern +
                                           "' holds none of {n}, {label}, {date} and {time}: "
                                           "every step would get the same name");
  }
  if (options.types.size() > 1 && !options.pattern.has_type) {
    return wrong_command_line(program, std::string("the pattern '") + pattern +
                                           "' needs {type} to tell the types' files apart");
  }
  if (const std::string why = types_split_together(options.types); !why.empty()) {
    return wrong_command_line(program, why);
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
  SystemError open_error;
  std::FILE* const source = open_source_operand(options.source, open_error);
  if (source == nullptr) {
    write_text(stderr, std::string("rivlok-split: cannot open '") + options.source +
                           "': " + describe(open_error) + "\n");
    return 1;
  }
  const int result = split_steps(source, options, store);
  close_source_operand(source);
  return result;
}

}  // namespace

RIVLOK_MAIN(run)
