// The companions' command-line words as GNU's tools read them: each case a
// command line and the options and operands it gives, or the status a wrong
// one ends with. (The texts of --help, --version and the messages are
// checked end to end.)
#include "system/command_line.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

constexpr std::array<OptionRule, 3> options = {{
    {"steps", 's', true},
    {"force", 'f', false},
    {"json", '\0', false},
}};

constexpr ProgramText program{"test", "", ""};

// The words read, one text each: "--steps=1" as "steps:1", an operand as it
// is; or "status N".
std::string read(std::vector<std::string> words) {
  words.insert(words.begin(), "test");
  std::vector<char*> argv;
  argv.reserve(words.size());
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  std::vector<CommandWord> read_words;
  testing::internal::CaptureStderr();
  const int status =
      read_command_line(static_cast<int>(argv.size()), argv.data(), program, options, read_words);
  static_cast<void>(testing::internal::GetCapturedStderr());
  if (status >= 0) {
    return "status " + std::to_string(status);
  }
  std::string text;
  for (const CommandWord& word : read_words) {
    text += text.empty() ? "" : " ";
    if (word.option < 0) {
      text += word.text;
    } else {
      text += options[static_cast<std::size_t>(word.option)].name;
      text += word.text != nullptr ? std::string(":") + word.text : "";
    }
  }
  return text;
}

TEST(CommandLine, GnuForms) {
  struct Case {
    std::vector<std::string> words;
    std::string read;
  };
  const std::vector<Case> cases = {
      {{"a", "--steps", "1-3", "b"}, "a steps:1-3 b"},
      {{"--steps=1,2", "a"}, "steps:1,2 a"},
      {{"--steps="}, "steps:"},
      {{"-s", "4"}, "steps:4"},
      {{"-s4"}, "steps:4"},
      {{"-fs4"}, "force steps:4"},
      {{"-ff", "--force"}, "force force force"},
      {{"--json", "x"}, "json x"},
      {{"-", "-8", "-.5", "--", "--force", "-f", "-"}, "- -8 -.5 --force -f -"},
      {{"--", "--"}, "--"},
      // Wrong command lines.
      {{"--forc"}, "status 2"},
      {{"--force=yes"}, "status 2"},
      {{"--steps"}, "status 2"},
      {{"-s"}, "status 2"},
      {{"-x"}, "status 2"},
      {{"-fx"}, "status 2"},
      {{"-j"}, "status 2"},  // --json has no short form
      // --help and --version win, wherever they stand before "--".
      {{"a", "--forc", "-h"}, "status 2"},
      {{"a", "-h", "--forc"}, "status 0"},
      {{"--version"}, "status 0"},
      {{"-V"}, "status 0"},
      {{"--", "-h"}, "-h"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.words) {
      words += " " + word;
    }
    EXPECT_EQ(read(c.words), c.read) << words;
  }
}

}  // namespace
}  // namespace rivlok
