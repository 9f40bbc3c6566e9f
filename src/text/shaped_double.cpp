/*
 * Turns a ten-column field into the shifts, masks and factors with which read_shaped_double takes
 * the digits out of a field of the same shape. double_shape_of walks the columns left to right
 * through blanks, sign, whole part, fraction and exponent, then has place_run find a word for each
 * run of digits. A field that leaves this path comes back with taken still false.
 */
#include "text/shaped_double.h"

namespace rivlok {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where a run of digits [first, first + count) of the field is read from:
// the word of bytes 0-7 or of bytes 2-9 that holds it all. False when
// neither does (a run of eight from column 1).
bool place_run(std::size_t first, std::size_t count, std::uint8_t& word, std::uint8_t& shift,
               std::uint64_t& mask) {
  if (count == 0) {
    word = 0;
    shift = 0;
    mask = 0;
    return true;
  }
  if (first + count <= 8) {
    word = 0;
    shift = static_cast<std::uint8_t>(8 * first);
  } else if (first >= 2) {
    word = 1;
    shift = static_cast<std::uint8_t>(8 * (first - 2));
  } else {
    return false;
  }
  // A shift by 64 is undefined, so a run of eight gets its full mask apart.
  mask = count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  return true;
}

}  // namespace

DoubleShape double_shape_of(const char* field) {
  DoubleShape shape;
  // Set before the first refusal, so that a declined shape also matches its slot next time and is
  // not walked again.
  shape.key_low = shaped_double_detail::shape_key(load_little_endian(field, 8));
  shape.key_high = shaped_double_detail::shape_key(load_little_endian(field + 2, 8));
  const std::size_t end = shaped_double_field;
  std::size_t i = 0;
  while (i < end && field[i] == ' ') {
    ++i;
  }
  if (i < end && (field[i] == '-' || field[i] == '+')) {
    shape.negative = field[i] == '-';
    ++i;
  }
  const std::size_t whole_first = i;
  while (i < end && is_digit(field[i])) {
    ++i;
  }
  const std::size_t whole_count = i - whole_first;
  std::size_t fraction_first = i;
  if (i < end && field[i] == '.') {
    fraction_first = ++i;
    while (i < end && is_digit(field[i])) {
      ++i;
    }
  }
  const std::size_t fraction_count = i - fraction_first;
  const std::size_t digit_count = whole_count + fraction_count;
  // The digits are joined in one word of eight lanes; a ninth has no place.
  if (digit_count == 0 || digit_count > 8) {
    return shape;
  }
  std::size_t exponent_first = i;
  std::size_t exponent_count = 0;
  if (i < end && (field[i] == 'E' || field[i] == 'e')) {
    ++i;
    if (i < end && (field[i] == '-' || field[i] == '+')) {
      shape.exponent_sign = static_cast<std::int8_t>(field[i] == '-' ? -1 : 1);
      ++i;
    }
    exponent_first = i;
    while (i < end && is_digit(field[i])) {
      ++i;
    }
    exponent_count = i - exponent_first;
    if (exponent_count == 0 || exponent_count > 2) {
      return shape;
    }
  }
  if (i != end) {
    return shape;  // anything after the number
  }
  std::uint64_t exponent_mask = 0;
  if (!place_run(whole_first, whole_count, shape.whole_word, shape.whole_shift, shape.whole_mask) ||
      !place_run(fraction_first, fraction_count, shape.fraction_word, shape.fraction_shift,
                 shape.fraction_mask) ||
      !place_run(exponent_first, exponent_count, shape.exponent_word, shape.exponent_shift,
                 exponent_mask)) {
    return shape;
  }
  // Without a fraction the join is 0, since eight whole digits would make it 64. Example: "
  // -12.5E+3" gives whole_shift 24, fraction_shift 48, join 16 and align 40, so 1, 2, 5 end in
  // lanes 5 to 7: 125, times 10^(3 - 1).
  shape.join = static_cast<std::uint8_t>(fraction_count == 0 ? 0 : 8 * whole_count);
  shape.align = static_cast<std::uint8_t>(8 * (8 - digit_count));
  // Factor 0 cancels a lane that holds no exponent digit, so exponent_mask need not be kept.
  shape.first_factor = static_cast<std::uint8_t>(exponent_count == 2 ? 10 : exponent_count);
  shape.second_factor = static_cast<std::uint8_t>(exponent_count == 2 ? 1 : 0);
  shape.fraction_digits = static_cast<std::uint8_t>(fraction_count);
  shape.taken = true;
  return shape;
}

}  // namespace rivlok
