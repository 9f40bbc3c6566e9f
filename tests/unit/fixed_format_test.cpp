#include "net/fixed_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

std::string fixed(double value) {
  std::string text(max_fixed_chars, '?');
  text.resize(format_fixed(value, 0, text.data()));
  // Right-aligned in 14 columns: the same text with blanks before it.
  std::string field(max_fixed_chars, '?');
  field.resize(format_fixed(value, 14, field.data()));
  EXPECT_EQ(field, std::string(14 - std::min<std::size_t>(14, text.size()), ' ') + text) << value;
  // Through the millionths, for the values they cover: the same text.
  if (Millionths millionths; to_millionths(value, millionths)) {
    std::string direct(max_millionths_chars, '?');
    direct.resize(write_millionths(millionths, 0, direct.data()));
    EXPECT_EQ(direct, text) << value;
    EXPECT_LT(std::fabs(value), 1e10) << value;
  } else {
    EXPECT_FALSE(std::fabs(value) < 1e10) << value;
  }
  return text;
}

// The rule computed another way: the C library prints the exact decimal
// expansion of the double ("%.800e" is exact for every double); the 17
// digits and the rounding at the sixth decimal are then done in integer
// arithmetic on that text.
std::string reference(double value) {
  if (value == 0) {
    return "0.000000";
  }
  std::vector<char> text(1000);
  EXPECT_GT(std::snprintf(text.data(), text.size(), "%.800e", std::fabs(value)), 0);
  const std::string s(text.data());
  std::string digits = s.substr(0, 1) + s.substr(2, 17);  // 18 digits
  int exponent = std::stoi(s.substr(s.find('e') + 1));
  std::uint64_t r17 = std::stoull(digits.substr(0, 17)) + (digits[17] >= '5' ? 1 : 0);
  if (r17 == 100000000000000000ULL) {
    r17 = 10000000000000000ULL;
    ++exponent;
  }
  // value = r17 * 10^(exponent - 16); in millionths: r17 * 10^(exponent - 10).
  std::string millionths;
  const int shift = exponent - 10;
  if (shift >= 0) {
    millionths = std::to_string(r17) + std::string(static_cast<std::size_t>(shift), '0');
  } else if (-shift > 18) {
    millionths = "0";
  } else {
    std::uint64_t divisor = 1;
    for (int i = 0; i < -shift; ++i) {
      divisor *= 10;
    }
    const std::uint64_t rest = r17 % divisor;
    millionths = std::to_string(r17 / divisor + (rest >= divisor - rest ? 1 : 0));
  }
  if (millionths.size() < 7) {
    millionths.insert(0, 7 - millionths.size(), '0');
  }
  millionths.insert(millionths.size() - 6, ".");
  return (value < 0 ? "-" : "") + millionths;
}

TEST(FixedFormat, Examples) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {12.5, "12.500000"},
      {-123.25, "-123.250000"},
      {0.1234565, "0.123457"},
      {0.1234575, "0.123458"},
      {1.6549565, "1.654956"},
      {-0.0, "0.000000"},
      {0.0, "0.000000"},
      {-0.0000004, "-0.000000"},
      {0.0000004, "0.000000"},
      {0.0000005, "0.000000"},  // 17 digits 4.9999999999999998e-7
      {0.0000015, "0.000002"},
      {1.5E+25, "15000000000000000000000000.000000"},
      {9.9999995, "9.999999"},  // 17 digits 9.9999994999999995
      {99999999999999999.0, "100000000000000000.000000"},
      {999999.9999995, "1000000.000000"},
      {1e-320, "0.000000"},
      {-5e-324, "-0.000000"},
      {std::numeric_limits<double>::infinity(), "1.#INF00"},
      {-std::numeric_limits<double>::infinity(), "-1.#INF00"},
      {std::numeric_limits<double>::quiet_NaN(), "1.#QNAN0"},
      {-std::numeric_limits<double>::quiet_NaN(), "-1.#IND00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed(c.value), c.text) << c.value;
  }
  // 17 significant digits, then zeros in every further place.
  EXPECT_EQ(fixed(std::numeric_limits<double>::max()),
            "17976931348623157" + std::string(292, '0') + ".000000");
  // 1e98 is 9.99999999999999997...e97: 17 nines and a 7 round up to one
  // more digit. (No double from 4.9e-7 to 2^60 comes that close below a
  // power of ten.)
  EXPECT_EQ(fixed(1e98), "1" + std::string(98, '0') + ".000000");
}

// Every double, of every magnitude, against the independent reference:
// random bit patterns, and values read from short decimal field texts;
// rounds of each random kind.
void expect_matches_reference(int rounds) {
  std::mt19937_64 random(7);
  for (int i = 0; i < rounds; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) {
      continue;
    }
    ASSERT_EQ(fixed(value), reference(value)) << std::bit_cast<std::uint64_t>(value);
  }
  // Random mantissas at every binary exponent around the range that field
  // values come from, and the neighbours of every power of ten there.
  for (int i = 0; i < rounds; ++i) {
    const double value = std::ldexp(static_cast<double>(random() >> 11U) / 9007199254740992.0,
                                    static_cast<int>(random() % 200) - 110);
    ASSERT_EQ(fixed(value), reference(value)) << std::bit_cast<std::uint64_t>(value);
  }
  for (int p = -30; p <= 25; ++p) {
    const double power = std::pow(10.0, p);
    for (const double value : {std::nextafter(power, 0.0), power, std::nextafter(power, 1e300),
                               -power, 5 * power, std::nextafter(5 * power, 0.0)}) {
      ASSERT_EQ(fixed(value), reference(value)) << std::bit_cast<std::uint64_t>(value);
    }
  }
  for (int i = 0; i < 2 * rounds; ++i) {
    const auto mantissa = static_cast<long long>(random() % 2000000000) - 1000000000;
    const int exponent = static_cast<int>(random() % 24) - 14;
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
    const double value = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(fixed(value), reference(value)) << text;
  }
}

TEST(FixedFormat, MatchesExactReference) { expect_matches_reference(5'000); }

// The same over 100,000 rounds (labelled sweep: run in CI and on request).
TEST(FixedFormat, MatchesExactReferenceSweep) { expect_matches_reference(100'000); }

}  // namespace
}  // namespace rivlok
