/*
 * Makes text ready for messages: one function escapes byte by byte inside double quotes, the other
 * only wraps its argument.
 */
#include "text/printable.h"

namespace rivlok {

std::string printable(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xe9 would be negative, and its shift below would index
    // before hex_digits.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte >= 0x20 && byte < 0x7f) {
          out += c;
        } else {
          out += "\\x";
          // High four bits first, always two digits: byte 0x07 gives \x07.
          out += hex_digits[byte >> 4U];
          out += hex_digits[byte & 15U];
        }
    }
  }
  out += '"';
  return out;
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace rivlok
