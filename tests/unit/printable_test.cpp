// Text from a file shown to people: every byte that could act on a terminal
// escaped, every other one as it is, and the escape's own characters escaped.
#include "text/printable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

TEST(Printable, EachByteShownOrEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"POTE 12.5", R"("POTE 12.5")"},
      {" ~", R"(" ~")"},  // the first and the last printable byte
      {"a\nb", R"("a\nb")"},
      {"a\r\n", R"("a\r\n")"},
      {"\t", R"("\t")"},
      {"say \"x\"", R"("say \"x\"")"},
      {"C:\\data", R"("C:\\data")"},
      {"\\x41", R"("\\x41")"},  // not mistaken for the escape of A
      {std::string(1, '\0'), R"("\x00")"},
      {"\x1b[2J", R"("\x1b[2J")"},
      {"\x1f", R"("\x1f")"},
      {"\x7f", R"("\x7f")"},
      {"\x80", R"("\x80")"},
      {"\xc3\xa4", R"("\xc3\xa4")"},  // UTF-8 too: one escape per byte
      {"\xff", R"("\xff")"},
      {"\x0b\x0c", R"("\x0b\x0c")"},  // vertical tab and form feed: no escapes of their own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.shown;
  }
}

TEST(Printable, EveryByteOnce) {
  // Every byte value alone: printable ASCII once, the rest a \ and more.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string shown = printable(std::string(1, static_cast<char>(byte)));
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      EXPECT_EQ(shown, std::string("\"") + static_cast<char>(byte) + "\"") << byte;
    } else {
      ASSERT_GE(shown.size(), 4U) << byte;
      EXPECT_EQ(shown[1], '\\') << byte;
    }
    for (const char c : shown) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << byte;
    }
  }
}

TEST(Printable, NamesQuotedAsGiven) {
  EXPECT_EQ(quoted("out/p{n}.net"), "'out/p{n}.net'");
  EXPECT_EQ(quoted(""), "''");
}

}  // namespace
}  // namespace rivlok
