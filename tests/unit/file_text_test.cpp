// Text from a file as every output writes it: UTF-8 as it is, any other byte
// as code page 1252 reads it; escapes for what could act on a terminal.
#include "text/file_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

struct Case {
  std::string text;
  std::string plain;   // plain_text
  std::string quoted;  // quoted_text
};

TEST(FileText, CharactersAndTheirEscapes) {
  const std::vector<Case> cases = {
      {"", "", R"("")"},
      {"POTE 12.5", "POTE 12.5", R"("POTE 12.5")"},
      {"Gr\xc3\xbcn", "Grün", R"("Grün")"},  // UTF-8
      {"M\xe4rz", "März", R"("März")"},      // code page 1252
      {"\x80 \x8a \x9f", "€ Š Ÿ", R"("€ Š Ÿ")"},
      {"\x81\x8d\x8f\x90\x9d", "\u0081\u008d\u008f\u0090\u009d",
       R"("\u0081\u008d\u008f\u0090\u009d")"},  // left open by the page: controls
      {"\xa0\xff", "\u00a0ÿ", "\"\u00a0ÿ\""},
      {"\xc0\x80", "À€", R"("À€")"},                        // overlong NUL: two bytes
      {"\xe0\x9f\xbf", "à\u0178¿", "\"à\u0178¿\""},         // overlong three-byte form
      {"\xed\xa0\x80", "í\u00a0€", "\"í\u00a0€\""},         // a surrogate
      {"\xf4\x90\x80\x80", "ô\u0090€€", R"("ô\u0090€€")"},  // beyond U+10FFFF
      {"\xf0\x9f\x98\x80", "\U0001F600", "\"\U0001F600\""},
      {"\xc3", "Ã", R"("Ã")"},  // a sequence cut short by the end
      {"\xc3(", "Ã(", R"("Ã(")"},
      {"\xe2\x82", "â‚", R"("â‚")"},
      {"a\nb\r\t", "a\nb\r\t", R"("a\nb\r\t")"},
      {std::string(1, '\0'), std::string(1, '\0'), R"("\u0000")"},
      {"\x1b[2J\x7f", "\x1b[2J\x7f", R"("\u001b[2J\u007f")"},
      {"\x0b\x0c", "\x0b\x0c", R"("\u000b\u000c")"},              // no short escapes of their own
      {"\xc2\x80\xc2\x9f", "\u0080\u009f", R"("\u0080\u009f")"},  // C1 controls in UTF-8
      {"\xe2\x80\xae"
       "a\xe2\x80\xa8"
       "b\xe2\x81\xa6",
       "\u202ea\u2028b\u2066", R"("\u202ea\u2028b\u2066")"},
      {"say \"x\" C:\\d", "say \"x\" C:\\d", R"("say \"x\" C:\\d")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(plain_text(c.text), c.plain);
    EXPECT_EQ(quoted_text(c.text), c.quoted);
  }
}

std::string utf8(char32_t code) {
  const auto unit = [](char32_t bits) { return static_cast<char>(bits); };
  if (code < 0x80) {
    return {unit(code)};
  }
  if (code < 0x800) {
    return {unit(0xC0U | (code >> 6U)), unit(0x80U | (code & 0x3FU))};
  }
  return {unit(0xE0U | (code >> 12U)), unit(0x80U | ((code >> 6U) & 0x3FU)),
          unit(0x80U | (code & 0x3FU))};
}

// The JSON reading of a quoted text: the escapes undone.
std::string unquoted(const std::string& quoted) {
  std::string out;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      out += quoted[i];
      continue;
    }
    const char kind = quoted[++i];
    if (kind == 'u') {
      out += utf8(static_cast<char32_t>(std::stoul(quoted.substr(i + 1, 4), nullptr, 16)));
      i += 4;
    } else {
      out += kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : kind;
    }
  }
  return out;
}

bool no_byte_below_blank(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      return false;
    }
  }
  return true;
}

// Every text of one and two bytes, and of three bytes from a set around the
// UTF-8 boundaries: the quoted form holds no control byte and reads back as
// the plain one.
TEST(FileText, QuotedReadsBackAsPlain) {
  std::vector<std::string> texts;
  for (unsigned a = 0; a < 256; ++a) {
    texts.emplace_back(1, static_cast<char>(a));
    for (unsigned b = 0; b < 256; ++b) {
      texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
  }
  const std::vector<unsigned char> edges = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf,
                                            0xc0, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xff};
  for (const unsigned char a : edges) {
    for (const unsigned char b : edges) {
      for (const unsigned char c : edges) {
        texts.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      }
    }
  }
  for (const std::string& text : texts) {
    const std::string quoted = quoted_text(text);
    ASSERT_TRUE(no_byte_below_blank(quoted)) << quoted;
    ASSERT_EQ(unquoted(quoted), plain_text(text)) << quoted;
  }
}

TEST(FileText, CsvCells) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"01.01.2000", "01.01.2000"},
      {"a,b", R"("a,b")"},
      {"say \"x\"", R"("say ""x""")"},
      {"  12.5", R"("  12.5")"},  // blanks at an end kept by the quotes
      {"M\xe4rz", "März"},
      {"a\x1b"
       "b\\",
       R"(a\u001bb\)"},  // a backslash stands as it is
      // What a spreadsheet would take for a formula becomes text; numbers stay.
      {"=1+2", R"("'=1+2")"},
      {"@SUM(A1)", R"x("'@SUM(A1)")x"},
      {" +A1", R"("' +A1")"},
      {"-", R"("'-")"},
      {"\tx", R"("'\tx")"},
      {"-12.5", "-12.5"},
      {"+3", "+3"},
      {" -1.0E+02", R"(" -1.0E+02")"},
      {"-1e", R"("'-1e")"},
      {"-.5", "-.5"},
      {"-.", R"("'-.")"},
  };
  for (const auto& [text, cell] : cases) {
    std::string out;
    append_csv_cell(out, text);
    EXPECT_EQ(out, cell) << text;
  }
}

TEST(FileText, NamesQuotedAsGiven) {
  EXPECT_EQ(quoted("out/p{n}.net"), "'out/p{n}.net'");
  EXPECT_EQ(quoted(""), "''");
}

}  // namespace
}  // namespace rivlok
