// The command-line conventions the companion programs share: --help and
// --version answered on standard output with status 0, "--" ending the
// options, and a wrong command line told in one line on standard error with
// status 2.
#pragma once

#include <string>

namespace rivlok {

struct ProgramText {
  const char* name = "";     // as in its messages: "rivlok-info"
  const char* help = "";     // the --help text
  const char* version = "";  // the --version line, its line end included
};

// Whether word is an option: it begins with '-' and is more than "-" alone
// (which names standard input), and no "--" came before it.
bool is_option(const char* word, bool options_done);

// For --help or --version writes its text to standard output and returns the
// status to end with (1 when the text cannot be written); for any other word
// returns -1 and writes nothing.
int answer_help_or_version(const char* word, const ProgramText& program);

// "<name>: <what> (see <name> --help)" on standard error.
void tell_wrong_command_line(const ProgramText& program, const std::string& what);

// The same, returning the status to end with (here in the open, so that the
// callers' checks can see the run ends).
inline int wrong_command_line(const ProgramText& program, const std::string& what) {
  tell_wrong_command_line(program, what);
  return 2;
}

}  // namespace rivlok
