#include "system/command_line.h"

#include <cstdio>
#include <cstring>

#include "system/console.h"

namespace rivlok {

bool is_option(const char* word, bool options_done) {
  return !options_done && word[0] == '-' && word[1] != '\0';
}

int answer_help_or_version(const char* word, const ProgramText& program) {
  const char* text = nullptr;
  if (std::strcmp(word, "--help") == 0) {
    text = program.help;
  } else if (std::strcmp(word, "--version") == 0) {
    text = program.version;
  } else {
    return -1;
  }
  write_text(stdout, text);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

void tell_wrong_command_line(const ProgramText& program, const std::string& what) {
  write_text(stderr,
             std::string(program.name) + ": " + what + " (see " + program.name + " --help)\n");
}

}  // namespace rivlok
