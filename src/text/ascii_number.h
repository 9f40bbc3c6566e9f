// The number grammar of the system, on spans of characters. Every number in
// a source file, and every number on the command line, is read here.
//
//   integer: optional white space, an optional sign, one or more digits;
//   real:    optional white space, an optional sign, digits with an optional
//            decimal point (at least one digit in all), and an optional
//            exponent: e or E, an optional sign and one or more digits. An
//            exponent letter without digits after it is not part of the
//            number ("1.5E" reads as 1.5).
//
// Reading stops at the first character that cannot continue the number, and
// at the end of the span, whatever follows it. There is no hexadecimal form,
// no word for infinity or not-a-number, and the decimal separator is always a
// point. White space is that of the C locale: space, tab, line feed,
// vertical tab, form feed and carriage return.
#pragma once

#include <cstdint>

namespace rivlok {

// Whether the span begins with an integer, whatever its size.
bool has_integer(const char* first, const char* last);

// Reads an integer into value. False when the span holds no integer, or one
// that does not fit a signed 64-bit integer.
bool read_integer(const char* first, const char* last, std::int64_t& value);

// Reads an integer as atoi does: no integer gives 0, and an integer beyond
// the range of int gives the nearest end of that range.
int read_int_saturating(const char* first, const char* last);

// Which letters may start the exponent of a real.
enum class ExponentLetters : std::uint8_t {
  e_only,   // e and E: numbers in files
  e_and_d,  // e, E, d and D: the time-step argument
};

// Reads a real into value, correctly rounded to the nearest double; a number
// beyond the range of a double reads as infinity of its sign, one too small
// for the smallest subnormal as zero of its sign. False (value untouched)
// when the span holds no real.
bool read_real(const char* first, const char* last, double& value,
               ExponentLetters letters = ExponentLetters::e_only);

}  // namespace rivlok
