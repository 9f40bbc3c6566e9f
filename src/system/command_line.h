// The command-line conventions the companion programs share (GNU's):
//   --help and -h, --version and -V answered on standard output with status 0
//   (on Windows also /?);
//   options as --name, --name=value or --name value, -x, -x value or -xvalue;
//   "--" ends the options; "-" alone is an operand (standard input), and so is
//   a word such as -8 that reads as a negative number;
//   a wrong command line told in one line on standard error, with status 2.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace rivlok {

struct ProgramText {
  const char* name = "";     // as in its messages: "rivlok-info"
  const char* help = "";     // the --help text
  const char* version = "";  // the --version text, its line ends included
};

struct OptionRule {
  const char* name = "";   // "steps" for --steps
  char short_name = '\0';  // 's' for -s; '\0' for none
  bool takes_value = false;
};

// One word of the command line as read: an option of the table (with its
// value, if it takes one) or an operand.
struct CommandWord {
  int option = -1;             // the option's index in the table; -1: an operand
  const char* text = nullptr;  // the option's value, or the operand
};

// Reads the words after the program's name into words, in order. Returns -1
// when the run goes on, else the status to end with: 0 after --help or
// --version was answered (1 when that text cannot be written), 2 after a
// wrong command line (an unknown option, an option without its value, a value
// given to an option that takes none) was told.
int read_command_line(int argc, char** argv, const ProgramText& program,
                      std::span<const OptionRule> options, std::vector<CommandWord>& words);

// "<name>: <what> (see <name> --help)" on standard error.
void tell_wrong_command_line(const ProgramText& program, const std::string& what);

// The same, returning the status to end with (here in the open, so that the
// callers' checks can see the run ends).
inline int wrong_command_line(const ProgramText& program, const std::string& what) {
  tell_wrong_command_line(program, what);
  return 2;
}

}  // namespace rivlok
