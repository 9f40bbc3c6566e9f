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

namespace rivlok {

// The longest text format_fixed writes: a sign, 309 integer digits, one more
// from a carry, the point and six decimals.
inline constexpr std::size_t max_fixed_chars = 320;

// Writes the value's text (no padding, no terminator) to out, which has room
// for max_fixed_chars characters; returns the number of characters written.
std::size_t format_fixed(double value, char* out);

// The same text, right-aligned and padded with blanks in field[0, width),
// for the common values: false (field left in any state) when the text would
// not fit or the value needs the general path; then use format_fixed.
bool format_fixed_right_aligned(double value, char* field, std::size_t width);

}  // namespace rivlok
