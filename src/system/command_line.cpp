/*
 * Turns argv into a list of CommandWords in one scan from left to right: a word is tried as a
 * standard option, then as an operand, then as "--", and last against the caller's option table.
 * The two option readers share the scan's index by reference and move it on when a value takes up
 * the next word. Each step gives -1 to go on or an exit status that ends the scan at once, leaving
 * in words what was read until then.
 */
#include "system/command_line.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "system/console.h"

namespace rivlok {

namespace {

// write_text reports nothing, so the flush and the stream's error flag are the only signs that the
// text did not go out.
int answer(const char* text) {
  write_text(stdout, text);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

// True for -8 and -.5; a lone "-" is too short and is left to the caller's own test.
bool reads_as_negative_number(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' &&
         ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

// The status when word is --help, -h, --version or -V (or /? on Windows),
// else -1.
int answer_standard_option(std::string_view word, const ProgramText& program) {
  if (word == "--help" || word == "-h"
#if defined(_WIN32)
      || word == "/?"
#endif
  ) {
    return answer(program.help);
  }
  if (word == "--version" || word == "-V") {
    return answer(program.version);
  }
  return -1;
}

// Reads a long option: --name, --name=value or --name value.
int read_long_option(int argc, char** argv, int& i, const ProgramText& program,
                     std::span<const OptionRule> options, std::vector<CommandWord>& words) {
  const std::string_view word = argv[i];
  const std::size_t equals = word.find('=');
  // For --steps=3, equals is 7, so the name is the 5 characters from index 2: "steps".
  const std::string_view name =
      word.substr(2, equals == std::string_view::npos ? word.size() - 2 : equals - 2);
  for (std::size_t k = 0; k < options.size(); ++k) {
    if (name != options[k].name) {
      continue;
    }
    CommandWord read{static_cast<int>(k), nullptr};
    if (!options[k].takes_value) {
      if (equals != std::string_view::npos) {
        return wrong_command_line(program, "--" + std::string(name) + " takes no value");
      }
    } else if (equals != std::string_view::npos) {
      // Points into argv, which must outlive words; --name= gives an empty value and does not take
      // the next word.
      read.text = argv[i] + equals + 1;
    } else if (i + 1 < argc) {
      // The next word is taken whatever it looks like, even --help or "--".
      read.text = argv[++i];
    } else {
      return wrong_command_line(program, "--" + std::string(name) + " needs a value");
    }
    words.push_back(read);
    return -1;
  }
  return wrong_command_line(program, "unknown option '" + std::string(word) + "'");
}

// Reads one or more short options: -x, -xy, -x value or -xvalue.
int read_short_options(int argc, char** argv, int& i, const ProgramText& program,
                       std::span<const OptionRule> options, std::vector<CommandWord>& words) {
  const char* const word = argv[i];
  for (const char* letter = word + 1; *letter != '\0'; ++letter) {
    std::size_t k = 0;
    // A rule without a short name holds '\0', which never matches here because the loop over the
    // letters stops at it.
    while (k < options.size() && options[k].short_name != *letter) {
      ++k;
    }
    if (k == options.size()) {
      std::string what = "unknown option '-";
      what += *letter;
      what += '\'';
      return wrong_command_line(program, what);
    }
    CommandWord read{static_cast<int>(k), nullptr};
    if (options[k].takes_value) {
      // With v a flag and s taking a value, -vs3 gives v, then s with "3".
      if (letter[1] != '\0') {
        read.text = letter + 1;
      } else if (i + 1 < argc) {
        read.text = argv[++i];
      } else {
        std::string what = "-";
        what += *letter;
        what += " needs a value";
        return wrong_command_line(program, what);
      }
      words.push_back(read);
      return -1;
    }
    words.push_back(read);
  }
  return -1;
}

}  // namespace

int read_command_line(int argc, char** argv, const ProgramText& program,
                      std::span<const OptionRule> options, std::vector<CommandWord>& words) {
  words.clear();
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* const word = argv[i];
    if (!options_done) {
      if (const int status = answer_standard_option(word, program); status >= 0) {
        return status;
      }
    }
    // An empty word is an operand too: its first character is '\0', so word[1] is not read.
    if (options_done || word[0] != '-' || word[1] == '\0' || reads_as_negative_number(word)) {
      words.push_back({-1, word});
      continue;
    }
    if (std::strcmp(word, "--") == 0) {
      options_done = true;
      continue;
    }
    const int status = word[1] == '-' ? read_long_option(argc, argv, i, program, options, words)
                                      : read_short_options(argc, argv, i, program, options, words);
    if (status >= 0) {
      return status;
    }
  }
  return -1;
}

void tell_wrong_command_line(const ProgramText& program, const std::string& what) {
  write_text(stderr,
             std::string(program.name) + ": " + what + " (see " + program.name + " --help)\n");
}

}  // namespace rivlok
