// The names rivlok-split gives its files: labels made safe on every system,
// patterns, the file system's notion of one name, and step lists.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "split/file_names.h"
#include "transient/step_selection.h"

namespace rivlok {
namespace {

TEST(FileNames, Labels) {
  // Each pair is a label as read, line feed included, and the name expected for it. Every byte
  // outside the allowed ones becomes its own _, so the two bytes of \xc3\xa4 give two. Blanks at
  // the end go first and a dot left last then becomes _: "x. " turns into "x." and then "x_". The
  // label with a NUL needs its length of 6 spelled out, or the string would already end at "ab"
  // and the cut would go untested.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"01.01.2000\n", "01.01.2000"},
      {"  12.5  \r\n", "12.5  _"},  // a CR that is not before a line feed stays, as _
      {"a/b\\c:d*e?f\"g<h>i|j\n", "a_b_c_d_e_f_g_h_i_j"},
      {"\xc3\xa4\x01\t\n", "___"},
      {"\n", "_"},
      {"..\n", "._"},
      {"x. \n", "x_"},
      {std::string("ab\0cd\n", 6), "ab"},
      // Windows' short names: no ~ stays.
      {"POTE~VBF.NET\n", "POTE_VBF.NET"},
      {"pote_l~1.net\n", "pote_l_1.net"},
      // Windows' devices, in any case and with any extension, get a _ after
      // the stem; names that only begin like one stay.
      {"NUL\n", "NUL_"},
      {"nul.net\n", "nul_.net"},
      {"Com1\n", "Com1_"},
      {"LPT9.x.y\n", "LPT9_.x.y"},
      {"COM0\n", "COM0_"},
      {"CONIN$\n", "CONIN$_"},
      {"conout$.txt\n", "conout$_.txt"},
      {"AUX\n", "AUX_"},
      {"prn\n", "prn_"},
      {"CON\n", "CON_"},
      {"NUL \n", "NUL_"},
      {"COM\n", "COM"},
      {"COM10\n", "COM10"},
      {"NULL\n", "NULL"},
      {"xNUL\n", "xNUL"},
      {"COM\xc2\xb9\n", "COM__"},  // superscript one: bytes beyond ASCII are _ anyway
      // Windows drops the blanks that end the stem before it compares:
      // these are devices too; the _ goes after the device's name.
      {"PRN .x\n", "PRN_ .x"},
      {"AUX .net\n", "AUX_ .net"},
      {"CON..txt\n", "CON_..txt"},
      {"lpt2   .a.b\n", "lpt2_   .a.b"},
      {"Nul . .\n", "Nul_ . _"},
      {"COM1 x.net\n", "COM1 x.net"},
  };
  for (const auto& [label, name] : cases) {
    EXPECT_EQ(label_for_name(Line{label.data(), label.size()}), name) << label;
  }
  // These calls pass raw bytes, which label_for_name would have turned into _. Superscript one,
  // two and three (\xc2 with \xb9, \xb2, \xb3) count as port digits after COM and LPT; \xc2\xb4 is
  // another character and does not.
  EXPECT_TRUE(is_device_name("COM\xc2\xb9.net"));
  EXPECT_TRUE(is_device_name("lpt\xc2\xb3"));
  EXPECT_FALSE(is_device_name("COM\xc2\xb4"));
  EXPECT_FALSE(is_device_name(""));
  for (const char* device :
       {"PRN .x", "AUX .net", "CON..txt", "nul   ", "COM9 .", "conout$ .a", "LPT\xc2\xb2 .net"}) {
    EXPECT_TRUE(is_device_name(device)) << device;
  }
  // A leading blank belongs to the name, and so does a blank with more text before the dot. "AUX_
  // .net" is what label_for_name makes of "AUX .net", so a repaired name no longer counts as a
  // device.
  for (const char* other : {" NUL.x", "AUX_ .net", "PR N.x", "COM1 x.net"}) {
    EXPECT_FALSE(is_device_name(other)) << other;
  }
}

TEST(FileNames, Patterns) {
  NamePattern pattern;
  ASSERT_TRUE(read_name_pattern("out_{n}_{label}_{n:2}.net", pattern));
  EXPECT_TRUE(pattern.has_number && pattern.has_label);
  // A bare {n} pads to six digits and {n:2} to two, so step 7 appears as 000007 and as 07. The
  // width is a minimum: 1234567 is written in full in both places.
  EXPECT_EQ(make_file_name(pattern, {7, "12.5", "", ""}, "POTE"), "out_000007_12.5_07.net");
  EXPECT_EQ(make_file_name(pattern, {1234567, "x", "", ""}, "POTE"), "out_1234567_x_1234567.net");
  // The largest 64-bit number has 20 digits, which is also the widest padding accepted; {n:21} is
  // refused below.
  ASSERT_TRUE(read_name_pattern("{n:1}{n:20}", pattern));
  EXPECT_EQ(make_file_name(pattern, {18446744073709551615U, "", "", ""}, "POTE"),
            "1844674407370955161518446744073709551615");
  // Placeholders must match exactly, case and blanks included; other text in braces is kept
  // literally. The pattern object is reused, so has_label being false here also shows that reading
  // clears the flag set by the first pattern.
  ASSERT_TRUE(read_name_pattern("{N}{Label}{ n}{n}x", pattern));
  EXPECT_FALSE(pattern.has_label);
  EXPECT_EQ(make_file_name(pattern, {1, "a", "", ""}, "POTE"), "{N}{Label}{ n}000001x");
  // Unlike unknown braces, text that begins with {n: must be a complete width from 1 to 20, digits
  // only, or the whole pattern is refused.
  for (const char* wrong :
       {"{n:}", "{n:0}", "{n:21}", "{n:x}", "{n:3", "{n:-1}", "{n:+3}", "{n: 3}"}) {
    EXPECT_FALSE(read_name_pattern(wrong, pattern)) << wrong;
  }
}

// A pattern holds its own text: the words it was read from may change or go.
TEST(FileNames, PatternOwnsItsText) {
  NamePattern pattern;
  {
    std::string text = "keep_{n:2}.net";
    ASSERT_TRUE(read_name_pattern(text, pattern));
    // Overwriting the text while it is still alive exposes a pattern that merely points into it,
    // even where freed memory would happen to keep the old characters.
    std::fill(text.begin(), text.end(), 'x');
  }
  const NamePattern copy = pattern;
  // Resetting the first pattern checks that the copy does not lean on the original's storage
  // either.
  pattern = NamePattern{};
  EXPECT_EQ(make_file_name(copy, {1, "", "", ""}, "POTE"), "keep_01.net");
}

TEST(FileNames, DatesAndTimes) {
  struct Case {
    TimeStepKind kind;
    std::string label;
    std::string date;
    std::string time;
  };
  // A date is turned to year-month-day only when the label starts with DD.MM.YYYY in its first
  // column; the hour after it is dropped. Otherwise the cleaned label stands in. For zeit, {time}
  // is the shortest text that reads back as the same double: 12.500 gives 12.5, while
  // 0.30000000000000004 needs all its digits.
  const std::vector<Case> cases = {
      {TimeStepKind::datum, "01.02.2000\n", "2000-02-01", "01.02.2000"},
      {TimeStepKind::datum, "31.12.1999 23:00\n", "1999-12-31", "31.12.1999 23_00"},
      {TimeStepKind::datum, " 01.02.2000\n", "01.02.2000", "01.02.2000"},
      {TimeStepKind::datum, "1.2.2000\n", "1.2.2000", "1.2.2000"},
      {TimeStepKind::datum, "01-02-2000\n", "01-02-2000", "01-02-2000"},
      {TimeStepKind::zeit, "  12.500\n", "12.500", "12.5"},
      {TimeStepKind::zeit, "1.25E+01\n", "1.25E+01", "12.5"},
      {TimeStepKind::zeit, "0.30000000000000004\n", "0.30000000000000004", "0.30000000000000004"},
      {TimeStepKind::zeit, "-0.0\n", "-0.0", "-0"},
      {TimeStepKind::zeit, "1.5E+25\n", "1.5E+25", "1.5e+25"},
      {TimeStepKind::zeit, "abc\n", "abc", "abc"},
  };
  NamePattern pattern;
  ASSERT_TRUE(read_name_pattern("{date}|{time}", pattern));
  // {date} and {time} count as label placeholders, though {label} itself is absent. The | is
  // pattern text and is kept as written; one inside a label would become _, so it separates the
  // two parts unambiguously.
  EXPECT_TRUE(pattern.has_label);
  for (const Case& c : cases) {
    const StepNameParts parts = step_name_parts(3, c.kind, Line{c.label.data(), c.label.size()});
    EXPECT_EQ(make_file_name(pattern, parts, "POTE"), c.date + "|" + c.time) << c.label;
  }
}

TEST(FileNames, Types) {
  NamePattern pattern;
  ASSERT_TRUE(read_name_pattern("{type}_{n:1}", pattern));
  EXPECT_TRUE(pattern.has_type && pattern.has_number && !pattern.has_label);
  const StepNameParts step{1, "l", "l", "l"};
  EXPECT_EQ(make_file_name(pattern, step, "POTE"), "POTE_1");
  // The type is cleaned like a label before it is put in: " PO/TE. " becomes "PO_TE_", and the
  // pattern's own _ follows it, hence two in a row.
  EXPECT_EQ(make_file_name(pattern, step, " PO/TE. "), "PO_TE__1");
  EXPECT_EQ(make_file_name(pattern, step, "nul"), "nul__1");
  EXPECT_EQ(make_file_name(pattern, step, " aux .x"), "aux_ .x_1");
}

TEST(FileNames, OneFileOneKey) {
  EXPECT_EQ(name_key("Out/AB.net"), name_key("out\\ab.NET"));
  // Dots and blanks at the end are dropped from each part of the path, not just from the last one.
  EXPECT_EQ(name_key("dir. /x.net. ."), name_key("DIR/X.NET"));
  EXPECT_NE(name_key("a.net"), name_key("a_net"));
  EXPECT_NE(name_key("x1000001"), name_key("x10000010"));
}

TEST(FileNames, StepLists) {
  struct Case {
    const char* list;
    bool valid;
    std::vector<std::uint64_t> in;
    std::vector<std::uint64_t> out;
    // The largest start among the list's entries: with that many steps, every entry matches at
    // least one. For "7,2-1000" the starts are 7 and 2, so 7.
    std::uint64_t needed;
  };
  const std::vector<Case> cases = {
      {"1,5,10-20", true, {1, 5, 10, 15, 20}, {2, 4, 9, 21}, 10},
      {"3", true, {3}, {2, 4}, 3},
      {"2-2", true, {2}, {1, 3}, 2},
      {"7,2-1000", true, {2, 7, 1000}, {1, 1001}, 7},
      {"0", false, {}, {}, 0},
      {"3-1", false, {}, {}, 0},
      {"", false, {}, {}, 0},
      {"1,", false, {}, {}, 0},
      {",1", false, {}, {}, 0},
      {"1-", false, {}, {}, 0},
      {"-1", false, {}, {}, 0},
      {"+1", false, {}, {}, 0},
      {"1 ", false, {}, {}, 0},
      {"a", false, {}, {}, 0},
      {"99999999999999999999", false, {}, {}, 0},
  };
  for (const auto& c : cases) {
    StepSelection selection;
    // Steps count from 1 and ranges include both ends. One bad entry refuses the whole list, as
    // does a number beyond 64 bits.
    ASSERT_EQ(read_step_selection(c.list, selection), c.valid) << c.list;
    for (const std::uint64_t n : c.in) {
      EXPECT_TRUE(is_selected(selection, n)) << c.list << " " << n;
    }
    for (const std::uint64_t n : c.out) {
      EXPECT_FALSE(is_selected(selection, n)) << c.list << " " << n;
    }
    if (c.valid) {
      EXPECT_EQ(first_steps_needed(selection), c.needed) << c.list;
    }
  }
  std::string many;
  // Neighbouring numbers still count as separate ranges; merged, 1,2,3 and so on would be a single
  // range and stay within the limit.
  for (std::size_t i = 1; i <= max_step_ranges + 1; ++i) {
    many += (i == 1 ? "" : ",") + std::to_string(i);
  }
  StepSelection selection;
  EXPECT_FALSE(read_step_selection(many, selection));
  EXPECT_EQ(first_steps_needed(StepSelection{}), 0U);
}

}  // namespace
}  // namespace rivlok
