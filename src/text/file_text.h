// Text from a file (a label, a type line) and from outside (a path, an
// argument) as it leaves the programs: one rule, the same in every output.
//
// Transient files come from Windows programs, in UTF-8 or in the Western code
// page (1252). Their text is read as characters: a valid UTF-8 sequence (RFC
// 3629: no overlong form, no surrogate, nothing beyond U+10FFFF) is the
// character it encodes; any other byte is the character code page 1252 gives
// it (0x80 is U+20AC, 0xE4 is U+00E4; the five bytes the page leaves open,
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D, are U+0081, U+008D, U+008F, U+0090 and
// U+009D, as Windows reads them). Every output writes these characters in
// UTF-8:
//
//   - quoted: in double quotes, " and \ escaped, and every character that
//     could act on a terminal or hide the text around it (the C0 and C1
//     controls, DEL, the line and paragraph separators, the bidirectional
//     controls) as an escape: \n, \r, \t, else \u followed by four hex
//     digits. This is a JSON string, and what listings and messages show;
//   - a CSV cell: the same escapes for those characters (CSV has none of its
//     own), in double quotes with quotes doubled where the cell needs them
//     (RFC 4180), and an apostrophe before a text that a spreadsheet would
//     take for a formula;
//   - plain: the characters as they are (the Python module's str).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rivlok {

// The character at the start of text (not empty) and the bytes it takes.
struct FileCharacter {
  char32_t code = 0;
  std::size_t size = 1;
};

FileCharacter next_character(std::string_view text);

// The text's characters in UTF-8, as they are.
std::string plain_text(std::string_view text);

// Appends text quoted (see above) to out.
void append_quoted_text(std::string& out, std::string_view text);

// The text quoted.
std::string quoted_text(std::string_view text);

// Appends text as one CSV cell (see above) to out.
void append_csv_cell(std::string& out, std::string_view text);

// A name the user gave (a path, an argument) in a message: in single quotes,
// as it is.
std::string quoted(std::string_view name);

}  // namespace rivlok
