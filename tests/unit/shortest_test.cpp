#include "text/shortest.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "text/bits.h"

namespace rivlok {
namespace {

std::string shortest(double value) {
  std::array<char, max_shortest_chars> text{};
  const std::size_t size = write_shortest(value, text.data());
  EXPECT_LE(size, text.size());
  return {text.data(), size};
}

std::string standard(double value) {
  std::array<char, 64> text{};
  const std::to_chars_result result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

// Every finite value is spelt as std::to_chars spells it, bit for bit of
// its text; both signs.
void expect_standard(double value) {
  EXPECT_EQ(shortest(value), standard(value)) << std::bit_cast<std::uint64_t>(value);
  EXPECT_EQ(shortest(-value), standard(-value)) << std::bit_cast<std::uint64_t>(value);
}

TEST(ShortestTest, HardCasesAsTheStandardLibrary) {
  // The choice between %f and %e forms (5e+05 against 100, 1e-04 against
  // 0.001), the quick way's limits (2^50, 10^22, 17 digits), values that no
  // short decimal is (0.1 + 0.2, a third) and the ends of the range.
  constexpr std::array cases = {0.0,
                                0.5,
                                499.5,
                                12.5,
                                100.0,
                                1000.0,
                                500000.0,
                                1234500.0,
                                1e15,
                                1e16,
                                1e21,
                                1e22,
                                1e23,
                                0.001,
                                0.0001,
                                0.00012,
                                1.5e-7,
                                1e-22,
                                1e-23,
                                123456789012345.6,
                                1125899906842624.0,  // 2^50
                                1125899906842625.0,
                                112589990684262.5,
                                9007199254740993.0,
                                0.1 + 0.2,
                                1.0 / 3.0,
                                9.999999999999999e-5,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::epsilon()};
  for (const double value : cases) {
    expect_standard(value);
  }
  EXPECT_EQ(shortest(-0.0), "-0");
  EXPECT_EQ(shortest(std::numeric_limits<double>::infinity()), "1e999");
  EXPECT_EQ(shortest(-std::numeric_limits<double>::infinity()), "-1e999");
}

TEST(ShortestTest, DecimalsAsTheStandardLibrary) {
  // n / 10^k for whole n of every size up to 2^53, and around the quick
  // way's 2^50 most of all, at every k a double holds exactly.
  std::mt19937_64 random(20270105);
  for (int round = 0; round < 200000; ++round) {
    const int bits = 1 + static_cast<int>(random() % 53);
    std::uint64_t n = random() >> (64 - bits);
    if (round % 4 == 0) {
      n = (std::uint64_t{1} << 50U) - 64 + random() % 128;
    }
    const std::size_t k = random() % exact_double_powers_of_ten.size();
    expect_standard(static_cast<double>(n) / exact_double_powers_of_ten[k]);
    expect_standard(static_cast<double>(n) * exact_double_powers_of_ten[k]);
  }
}

TEST(ShortestTest, AnyDoubleAsTheStandardLibrary) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 200000; ++round) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) {
      expect_standard(value);
    }
  }
}

}  // namespace
}  // namespace rivlok
