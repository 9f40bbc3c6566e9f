// Writing unsigned integers in decimal, two digits a step from a table: the
// node numbers and the digits of the values in the target file.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/bits.h"
#include "text/check.h"
#include "text/sse2.h"

namespace rivlok {

inline constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> table{};
  for (std::size_t i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

// Number of decimal digits of n: from its bit length (log10(2) is about
// 1233 / 4096), then one less if n is below that power of ten. (n | 1 has
// as many digits as n, and makes 0 count as one digit.)
inline std::size_t decimal_size(std::uint64_t n) {
  const std::uint64_t odd = n | 1U;
  const auto estimate = static_cast<std::size_t>((std::bit_width(odd) * 1233U) >> 12U) + 1;
  return estimate - (odd < powers_of_ten_64[estimate - 1] ? 1U : 0U);
}

// Writes exactly size digits of n (the lowest ones, with leading zeros when
// n is shorter) into out. Works in 32 bits once n fits them: cheaper steps.
inline void write_digits(std::uint64_t n, char* out, std::size_t size) {
  while (n > UINT32_MAX && size >= 2) {
    const std::size_t pair = 2 * static_cast<std::size_t>(n % 100);
    n /= 100;
    size -= 2;
    out[size] = digit_pairs[pair];
    out[size + 1] = digit_pairs[pair + 1];
  }
  auto small = static_cast<std::uint32_t>(n);
  while (size >= 2) {
    const std::size_t pair = 2 * static_cast<std::size_t>(small % 100);
    small /= 100;
    size -= 2;
    out[size] = digit_pairs[pair];
    out[size + 1] = digit_pairs[pair + 1];
  }
  if (size == 1) {
    out[0] = static_cast<char>('0' + small % 10);
  }
}

// The eight decimal digits of n < 10^8 as characters side by side in a
// 64-bit word, leading zeros included: the first digit in the lowest byte,
// the one store_little_endian (text/bits.h) puts first. Halves of four
// digits, then pairs, then single digits, each step in every lane at once;
// the divisions by 100 and by 10 are multiplications that are exact in their
// range (v * 10486 >> 20 is v / 100 for v < 43699; v * 103 >> 10 is v / 10
// for v < 179), and no lane's product reaches the next lane.
inline std::uint64_t eight_digit_chars(std::uint32_t n) {
  RIVLOK_ASSERT(n < 100'000'000U);
  const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32U);
  const std::uint64_t hundreds = ((halves * 10486) >> 20U) & 0x0000007F0000007FU;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16U);
  const std::uint64_t tens = ((pairs * 103) >> 10U) & 0x000F000F000F000FU;
  const std::uint64_t digits = tens | ((pairs - tens * 10) << 8U);
  return digits + 0x3030303030303030U;
}

// eight_digit_chars of two numbers.
struct DigitWords {
  std::uint64_t first;
  std::uint64_t second;
};

inline DigitWords two_eight_digit_chars_portably(std::uint32_t first, std::uint32_t second) {
  return {eight_digit_chars(first), eight_digit_chars(second)};
}

// The same, both numbers at once with SSE2 where the CPU has it: the steps of
// eight_digit_chars in the lanes of one register, each number in one half.
// The divisions are multiplications that are exact in their range:
// v * 109951163 >> 40 is v / 10000 for v < 494,390,000; v * 5243 >> 19 is
// v / 100 for v < 43699; v * 6554 >> 16 is v / 10 for v < 16389.
inline DigitWords two_eight_digit_chars(std::uint32_t first, std::uint32_t second) {
  RIVLOK_ASSERT(first < 100'000'000U && second < 100'000'000U);
#if defined(RIVLOK_SSE2)
  const __m128i numbers = _mm_set_epi64x(second, first);
  const __m128i high_halves =
      _mm_srli_epi64(_mm_mul_epu32(numbers, _mm_set1_epi64x(109'951'163)), 40);
  const __m128i low_halves =
      _mm_sub_epi64(numbers, _mm_mul_epu32(high_halves, _mm_set1_epi64x(10'000)));
  // 16-bit lanes: high half, 0, low half, 0 of each number.
  const __m128i halves = _mm_or_si128(high_halves, _mm_slli_epi64(low_halves, 32));
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
  const __m128i rests = _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
  // 16-bit lanes: the four pairs of digits of each number, the first lowest.
  const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rests, 16));
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  const __m128i chars =
      _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
  return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(chars)),
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(chars, chars)))};
#else
  return two_eight_digit_chars_portably(first, second);
#endif
}

}  // namespace rivlok
