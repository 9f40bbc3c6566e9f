// A value field of ten columns read to its double by the field's shape:
// where its blanks, sign, point, exponent letter and exponent sign stand,
// every digit being alike. A block's fields have few shapes; each is worked
// out once (which columns hold the mantissa's whole part, its fraction and
// the exponent's digits) and kept, so that a field of a known shape costs a
// few word operations and one IEEE multiplication or division.
//
// The double is the one read_field_double_quickly gives (exact_double.h), and
// so the one read_real gives: the mantissa's digits, point left out, are at
// most eight here, a whole number below 10^8 < 2^53, and the field is taken
// only where the power of ten it is multiplied or divided by is at most 10^22
// in size, an exact double as well; one correctly rounded operation of two
// exact operands gives the nearest double to the field's value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/bits.h"
#include "text/sse2.h"

namespace rivlok {

inline constexpr std::size_t shaped_double_field = 10;

// What a shape decides. The field is read as two words, its bytes 0-7 and
// 2-9 (little-endian: column i of a word in bits 8i to 8i + 7); each run of
// digits lies within one of them.
struct DoubleShape {
  // The shape: both words with every digit made '0'. A slot never filled
  // holds the shape of a field of NUL bytes, which is not taken.
  std::uint64_t key_low = 0;
  std::uint64_t key_high = 0;
  bool taken = false;
  bool negative = false;
  // The whole part's and the fraction's digits: word (0: bytes 0-7, 1: bytes
  // 2-9), shifted right by shift bits, masked by mask; the fraction's then
  // moved up by join bits, past the whole part's digits; all of them then up
  // by align bits, so that the last digit is in the word's last column.
  std::uint8_t whole_word = 0;
  std::uint8_t whole_shift = 0;
  std::uint64_t whole_mask = 0;
  std::uint8_t fraction_word = 0;
  std::uint8_t fraction_shift = 0;
  std::uint64_t fraction_mask = 0;
  std::uint8_t join = 0;
  std::uint8_t align = 0;
  // The exponent's digits (none, one or two): word and shift as above; its
  // value is digit 0 times first_factor plus digit 1 times second_factor.
  std::uint8_t exponent_word = 0;
  std::uint8_t exponent_shift = 0;
  std::uint8_t first_factor = 0;
  std::uint8_t second_factor = 0;
  std::int8_t exponent_sign = 1;
  std::uint8_t fraction_digits = 0;
};

inline constexpr std::size_t double_shape_slots = 16;

// The shapes a reader has met. Fixed size; one reader's own.
struct DoubleShapes {
  std::array<DoubleShape, double_shape_slots> slots{};
};

// The shape of the ten bytes at field.
DoubleShape double_shape_of(const char* field);

namespace shaped_double_detail {

inline constexpr std::uint64_t lane_ones = 0x0101010101010101U;

// The word with every digit made '0' (each lane of a digit keeps its high
// nibble 3 and loses its low one).
inline std::uint64_t shape_key(std::uint64_t word) {
  const std::uint64_t x = word ^ (lane_ones * '0');
  // Per lane: the high bit set unless it holds 0 to 9 (no lane carries
  // into the next: at most 7F + 76).
  const std::uint64_t not_digit =
      (((x & (lane_ones * 0x7FU)) + lane_ones * 0x76U) | x) & (lane_ones * 0x80U);
  const std::uint64_t digit = ~not_digit & (lane_ones * 0x80U);
  return word & ~((digit >> 7U) * 0x0FU);
}

// The number whose digits are lanes 0 to 7, lane 0 the most significant;
// every lane holds 0 to 9.
inline std::uint64_t value_of_digit_lanes(std::uint64_t lanes) {
  lanes = (lanes * 10 + (lanes >> 8U)) & 0x00FF00FF00FF00FFU;
  lanes = (lanes * 100 + (lanes >> 16U)) & 0x0000FFFF0000FFFFU;
  return (lanes * 10000 + (lanes >> 32U)) & 0xFFFFFFFFU;
}

inline std::size_t slot_of(std::uint64_t key_low, std::uint64_t key_high) {
  const std::uint64_t h = (key_low ^ (key_high * 0x9E3779B97F4A7C15U)) * 0xC2B2AE3D27D4EB4FU;
  return static_cast<std::size_t>(h >> 60U) & (double_shape_slots - 1);
}

}  // namespace shaped_double_detail

// Reads the ten bytes at field: true, with value set, when the field is
// blanks, an optional sign, one to eight digits with at most one point among
// or around them, and an optional exponent (E or e, an optional sign, one or
// two digits), up to its last column, and its power of ten is at most 10^22
// in size. False (value untouched) otherwise.
[[gnu::always_inline]] inline bool read_shaped_double(const char* field, double& value,
                                                      DoubleShapes& shapes) {
  namespace detail = shaped_double_detail;
  if constexpr (!double_operations_round_once) {
    return false;
  }
  const std::array<std::uint64_t, 2> words = {load_little_endian(field, 8),
                                              load_little_endian(field + 2, 8)};
#ifdef RIVLOK_SSE2
  // Both words' keys at once: the same as shape_key's.
  const __m128i both =
      _mm_set_epi64x(static_cast<long long>(words[1]), static_cast<long long>(words[0]));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(both, _mm_set1_epi8('0' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), both));
  const __m128i key = _mm_andnot_si128(_mm_and_si128(digit, _mm_set1_epi8(0x0F)), both);
  const auto key_low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(key));
  const auto key_high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(key, key)));
#else
  const std::uint64_t key_low = detail::shape_key(words[0]);
  const std::uint64_t key_high = detail::shape_key(words[1]);
#endif
  DoubleShape& slot = shapes.slots[detail::slot_of(key_low, key_high)];
  if (slot.key_low != key_low || slot.key_high != key_high) {
    slot = double_shape_of(field);
  }
  const DoubleShape& shape = slot;
  if (!shape.taken) {
    return false;
  }
  const std::uint64_t whole = (words[shape.whole_word] >> shape.whole_shift) & shape.whole_mask;
  const std::uint64_t fraction =
      (words[shape.fraction_word] >> shape.fraction_shift) & shape.fraction_mask;
  const std::uint64_t digits =
      ((whole | (fraction << shape.join)) << shape.align) & (detail::lane_ones * 0x0FU);
  const std::uint64_t m = detail::value_of_digit_lanes(digits);
  const std::uint64_t exponent_lanes = words[shape.exponent_word] >> shape.exponent_shift;
  const auto exponent =
      static_cast<std::int64_t>((exponent_lanes & 0x0FU) * shape.first_factor +
                                ((exponent_lanes >> 8U) & 0x0FU) * shape.second_factor);
  const std::int64_t power = exponent * shape.exponent_sign - shape.fraction_digits;
  if (power < -22 || power > 22) {
    return false;
  }
  // m and 10^|power| are both exact doubles: one correctly rounded step.
  const auto m_double = static_cast<double>(m);
  const double magnitude =
      power < 0 ? m_double / exact_double_powers_of_ten[static_cast<std::size_t>(-power)]
                : m_double * exact_double_powers_of_ten[static_cast<std::size_t>(power)];
  value = shape.negative ? -magnitude : magnitude;
  return true;
}

}  // namespace rivlok
