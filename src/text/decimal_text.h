// Integers in decimal, the characters std::to_chars writes for them (a minus
// and the digits, no leading zero), for the many small numbers of the
// listings and the spellings of times: the size first, from the bit length,
// then the digits eight at a time in a word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/bits.h"
#include "text/check.h"

namespace rivlok {

// The most characters put_decimal writes: "-" and the 19 digits of the
// magnitude of INT64_MIN, or the 20 of UINT64_MAX.
inline constexpr std::size_t max_decimal_chars = 20;

// The number of digits of n (0 has one): from its bit length (log10(2) is
// about 1233 / 4096), then one less where n is below that power of ten.
// (n | 1 has as many digits as n.)
inline std::size_t decimal_digit_count(std::uint64_t n) {
  const std::uint64_t odd = n | 1U;
  const auto estimate = static_cast<std::size_t>((std::bit_width(odd) * 1233U) >> 12U) + 1;
  return estimate - (odd < powers_of_ten_64[estimate - 1] ? 1U : 0U);
}

// The eight decimal digits of n < 10^8, leading zeros included, as
// characters side by side in a word, the first digit in the lowest byte (the
// one store_little_endian puts first): halves of four digits, then pairs,
// then single digits, each step in every lane at once. The divisions by 100
// and by 10 are multiplications exact in their range (v * 10486 >> 20 is
// v / 100 for v < 43699; v * 103 >> 10 is v / 10 for v < 179), and no lane's
// product reaches the next lane.
inline std::uint64_t eight_decimal_chars(std::uint64_t n) {
  RIVLOK_ASSERT(n < 100'000'000U);
  const std::uint64_t halves = (n / 10000) | ((n % 10000) << 32U);
  const std::uint64_t hundreds = ((halves * 10486) >> 20U) & 0x0000007F0000007FU;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16U);
  const std::uint64_t tens = ((pairs * 103) >> 10U) & 0x000F000F000F000FU;
  const std::uint64_t digits = tens | ((pairs - tens * 10) << 8U);
  return digits + 0x3030303030303030U;
}

// The count digits of n (1 to max_decimal_chars of them, leading zeros where
// n has fewer; n below 10^count) at out, in words of eight: the leading
// digits first, moved to the word's first bytes, then each further eight.
// Stores max(count, 8) bytes from out on: out must have room for them.
inline void put_decimal_digits(char* out, std::uint64_t n, std::size_t count) {
  RIVLOK_ASSERT(count >= 1 && count <= max_decimal_chars);
  RIVLOK_ASSERT(count == max_decimal_chars || n < powers_of_ten_64[count]);
  constexpr std::uint64_t eight = 100'000'000U;
  const auto leading = [out](std::uint64_t m, std::size_t size) {
    store_little_endian(out, eight_decimal_chars(m) >> (8 * (8 - size)));
  };
  if (count <= 8) {
    leading(n, count);
  } else if (count <= 16) {
    leading(n / eight, count - 8);
    store_little_endian(out + count - 8, eight_decimal_chars(n % eight));
  } else {
    leading(n / eight / eight, count - 16);
    store_little_endian(out + count - 16, eight_decimal_chars(n / eight % eight));
    store_little_endian(out + count - 8, eight_decimal_chars(n % eight));
  }
}

// n at out, which has room for max_decimal_chars (the bytes past the
// number's end may be written too); returns the end of its characters.
inline char* put_decimal(char* out, std::uint64_t n) {
  if (n < 10) {
    *out = static_cast<char>('0' + n);  // the usual count, node, ... of one digit
    return out + 1;
  }
  const std::size_t count = decimal_digit_count(n);
  put_decimal_digits(out, n, count);
  return out + count;
}

inline char* put_decimal(char* out, std::int64_t n) {
  // The magnitude as unsigned: that of INT64_MIN fits no signed integer.
  std::uint64_t magnitude = static_cast<std::uint64_t>(n);
  if (n < 0) {
    *out++ = '-';
    magnitude = 0U - magnitude;
  }
  return put_decimal(out, magnitude);
}

}  // namespace rivlok
