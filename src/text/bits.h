// The few facts of the machine's arithmetic that the number reading (text/)
// and writing (net/) share: byte order, the powers of ten, and whether double
// arithmetic rounds once.
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rivlok {

// Eight bytes as a word with the first byte lowest, on every CPU: the same
// word for the same bytes whatever the byte order.
inline std::uint64_t little_endian(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i, word >>= 8U) {
      reversed = (reversed << 8U) | (word & 0xFFU);
    }
    word = reversed;
  }
  return word;
}

// count (at most 8) bytes at p into the word's bytes 0 to count - 1, the
// first lowest; 0 in the rest.
inline std::uint64_t load_little_endian(const char* p, std::size_t count) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, count);
  return little_endian(word);
}

// The eight bytes of word at out, the lowest first.
inline void store_little_endian(char* out, std::uint64_t word) {
  word = little_endian(word);
  std::memcpy(out, &word, sizeof word);
}

// 10^0 to 10^19: every power of ten that fits 64 bits.
inline constexpr std::array<std::uint64_t, 20> powers_of_ten_64 = [] {
  std::array<std::uint64_t, 20> table{};
  std::uint64_t power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 10;
  }
  return table;
}();

// 10^0 to 10^22: every power of ten that a double holds exactly.
inline constexpr std::array<double, 23> exact_double_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether double arithmetic rounds each result once, to double: not so where
// the compiler computes in a wider format (x87 extended precision on 32-bit
// x86), which rounds a product or quotient twice. The quick conversions that
// take one multiplication or division as correctly rounded rely on it.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
inline constexpr bool double_operations_round_once = true;
#else
inline constexpr bool double_operations_round_once = false;
#endif

}  // namespace rivlok
