// The value of a net record line in fixed notation with six decimals, as the
// target format has always written it. The digits come from two roundings:
//   1. the double is turned into 17 significant decimal digits, rounded half
//      up on the 18th digit of its exact decimal value;
//   2. that digit string is rounded half up at the sixth decimal; positions
//      beyond the 17th significant digit, before or after the point, are 0.
// A zero is written without a minus sign (also a negative zero); a negative
// value that only rounds to zero keeps it ("-0.000000"). Infinity is written
// as "1.#INF00" (with a minus sign when negative).
//
// Step 2 works on the digit string, not on the double: 0.1234565 is written
// 0.123457 (its 17 digits are 0.12345650000000000), and 1.6549565 is written
// 1.654956 (its 17 digits are 1.6549564999999999).
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/millionths.h"

namespace rivlok {

// Millionths (text/millionths.h): a value below 10^10 in size as the target
// writes it, the two roundings giving its magnitude in millionths. The value
// field readers make them too, straight from a field's text.

// The longest text of any Millionths: a sign, 14 whole digits (the whole
// part of 2^64 - 1 millionths), the point and six decimals.
inline constexpr std::size_t max_millionths_chars = 22;

// The longest text format_fixed writes before padding: a sign, 309 integer
// digits (DBL_MAX has 309), the point and six decimals, and some to spare.
inline constexpr std::size_t max_fixed_chars = 320;

// The value in millionths, when it is finite and |value| < 10^10; false
// otherwise (then use format_fixed).
bool to_millionths(double value, Millionths& millionths);

// Writes the text of millionths right-aligned in at least width columns
// (blanks before it when it is shorter); returns the number of characters
// written: the larger of width and the text's size (at most
// max_millionths_chars). No terminator. out has room for
// max(width, max_millionths_chars) characters.
std::size_t write_millionths(Millionths millionths, std::size_t width, char* out);

// Writes the value's text right-aligned in at least width columns, as
// write_millionths does, for every double. out has room for
// max(width, max_fixed_chars) characters.
std::size_t format_fixed(double value, std::size_t width, char* out);

}  // namespace rivlok
