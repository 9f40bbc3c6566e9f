#include "text/file_text.h"

#include <array>
#include <cstdint>

#include "text/check.h"

namespace rivlok {

namespace {

// Code page 1252 from 0x80 to 0x9F; the rest of its upper half is Latin-1.
constexpr std::array<char16_t, 32> code_page_1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

unsigned byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The size of the UTF-8 sequence of a character beyond ASCII at the start of
// text, and its code; size 0 where none begins there.
FileCharacter utf8_character(std::string_view text) {
  const unsigned lead = byte_at(text, 0);
  std::size_t size = 0;
  unsigned low = 0x80;  // the range of the second byte
  unsigned high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code = lead & 0x0FU;
    low = lead == 0xE0 ? 0xA0 : low;    // no overlong form
    high = lead == 0xED ? 0x9F : high;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code = lead & 0x07U;
    low = lead == 0xF0 ? 0x90 : low;    // no overlong form
    high = lead == 0xF4 ? 0x8F : high;  // nothing beyond U+10FFFF
  } else {
    return {0, 0};
  }
  if (text.size() < size || byte_at(text, 1) < low || byte_at(text, 1) > high) {
    return {0, 0};
  }
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte_at(text, i) & 0xC0U) != 0x80) {
      return {0, 0};
    }
    code = (code << 6U) | (byte_at(text, i) & 0x3FU);
  }
  return {code, size};
}

void append_utf8(std::string& out, char32_t code) {
  RIVLOK_ASSERT(code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF));
  const auto unit = [](char32_t bits) { return static_cast<char>(bits); };
  if (code < 0x80) {
    out += unit(code);
  } else if (code < 0x800) {
    out += unit(0xC0U | (code >> 6U));
    out += unit(0x80U | (code & 0x3FU));
  } else if (code < 0x10000) {
    out += unit(0xE0U | (code >> 12U));
    out += unit(0x80U | ((code >> 6U) & 0x3FU));
    out += unit(0x80U | (code & 0x3FU));
  } else {
    out += unit(0xF0U | (code >> 18U));
    out += unit(0x80U | ((code >> 12U) & 0x3FU));
    out += unit(0x80U | ((code >> 6U) & 0x3FU));
    out += unit(0x80U | (code & 0x3FU));
  }
}

// Characters that could act on a terminal or hide the text around them.
bool needs_escape(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
         code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void append_escape(std::string& out, char32_t code) {
  switch (code) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  constexpr std::string_view hex = "0123456789abcdef";
  out += "\\u";
  for (unsigned shift = 12;; shift -= 4) {
    out += hex[(code >> shift) & 0xFU];
    if (shift == 0) {
      break;
    }
  }
}

// Appends the characters of text, with escapes where needs_escape says, and
// with backslash and quote doubled or escaped as quote_escape and
// backslash_escape give them.
void append_escaped(std::string& out, std::string_view text, std::string_view quote_escape,
                    std::string_view backslash_escape) {
  while (!text.empty()) {
    const FileCharacter c = next_character(text);
    if (c.code == '"') {
      out += quote_escape;
    } else if (c.code == '\\') {
      out += backslash_escape;
    } else if (needs_escape(c.code)) {
      append_escape(out, c.code);
    } else {
      append_utf8(out, c.code);
    }
    text.remove_prefix(c.size);
  }
}

// Whether text, blanks at either end aside, is a plain number: a sign, digits
// with a decimal point among or after them, an exponent (E or e, a sign,
// digits). A spreadsheet reads it as that number.
bool is_plain_number(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return false;
  }
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  std::size_t i = 0;
  const auto skip_digits = [&text, &i]() {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
    }
    return i - start;
  };
  if (text[i] == '+' || text[i] == '-') {
    ++i;
  }
  std::size_t digits = skip_digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += skip_digits();
  }
  if (digits == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      ++i;
    }
    if (skip_digits() == 0) {
      return false;
    }
  }
  return i == text.size();
}

// Whether a spreadsheet could take the text for a formula: its first
// character after any blanks is =, +, -, @, a tab or a carriage return, and
// it is no plain number.
bool may_be_formula(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return false;
  }
  constexpr std::string_view starts = "=+-@\t\r";
  return starts.find(text[first]) != std::string_view::npos && !is_plain_number(text);
}

}  // namespace

FileCharacter next_character(std::string_view text) {
  RIVLOK_ASSERT(!text.empty());
  const unsigned byte = byte_at(text, 0);
  if (byte < 0x80) {
    return {byte, 1};
  }
  if (const FileCharacter c = utf8_character(text); c.size != 0) {
    return c;
  }
  return {byte < 0xA0 ? code_page_1252[byte - 0x80] : byte, 1};
}

std::string plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const FileCharacter c = next_character(text);
    append_utf8(out, c.code);
    text.remove_prefix(c.size);
  }
  return out;
}

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text, "\\\"", "\\\\");
  out += '"';
}

std::string quoted_text(std::string_view text) {
  std::string out;
  append_quoted_text(out, text);
  return out;
}

void append_csv_cell(std::string& out, std::string_view text) {
  const bool formula = may_be_formula(text);
  const bool quote = formula || (!text.empty() && (text.front() == ' ' || text.back() == ' ')) ||
                     text.find_first_of(",\"\n\r") != std::string_view::npos;
  if (quote) {
    out += '"';
  }
  if (formula) {
    out += '\'';
  }
  append_escaped(out, text, "\"\"", "\\");
  if (quote) {
    out += '"';
  }
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace rivlok
