// The double of a value field straight from its digits. A value field has at
// most ten columns, so its mantissa has at most ten digits: read as a whole
// number (point left out) it is below 10^10 < 2^53 and an exact double, and
// the value is that number times or divided by a power of ten. Where that
// power is at most 10^22 it is an exact double too (10^22 = 2^22 * 5^22 and
// 5^22 < 2^53; 5^23 is not), so one IEEE multiplication or division of two
// exact operands gives the correctly rounded result: the very double that
// read_real (ascii_number.h) gives for the same span. Elsewhere (a larger
// power, a double arithmetic that rounds twice, white space other than
// blanks) the field goes to read_real.
#pragma once

#include <cstddef>

namespace rivlok {

// The widest span read_field_double_quickly takes.
inline constexpr std::size_t max_exact_double_field = 10;

// Reads the number at the start of [first, last), at most
// max_exact_double_field characters, by the grammar of read_real, when its
// power of ten is at most 10^22 in size: then value is what read_real gives
// and true is returned. False (value untouched) otherwise, also when the span
// holds no number.
bool read_field_double_quickly(const char* first, const char* last, double& value);

// The same for any such span, through read_real where the quick way
// declines: false (value untouched) only when the span holds no number.
bool read_field_double(const char* first, const char* last, double& value);

}  // namespace rivlok
