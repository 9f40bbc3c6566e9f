/*
 * Checks the number readers on text given as a pair of pointers, where a number ends at the first
 * character that cannot continue it or at the end pointer. Tables of cases pin down the grammar,
 * the limits and the rounding, and a random comparison with strtod covers reals between them. The
 * two helpers turn a false return into an empty optional, so that one comparison checks both
 * success and value.
 */
#include "text/ascii_number.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

std::optional<std::int64_t> integer_of(const std::string& text) {
  std::int64_t value = 0;
  if (!read_integer(text.data(), text.data() + text.size(), value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> real_of(const std::string& text,
                              ExponentLetters letters = ExponentLetters::e_only) {
  double value = 0;
  if (!read_real(text.data(), text.data() + text.size(), value, letters)) {
    return std::nullopt;
  }
  return value;
}

// has: the text begins with an integer at all; value: what read_integer
// gives (none when it does not fit 64 bits).
TEST(AsciiNumber, Integers) {
  struct Case {
    std::string text;
    bool has;
    std::optional<std::int64_t> value;
  };
  // The pairs around 2^63 differ by one in the last digit and show that the negative side reaches
  // one further. The 500 zeros before 12 show that the value, not the number of digits, decides
  // what fits.
  const std::vector<Case> cases = {
      {"42", true, 42},
      {"  \t\n\v\f\r-17x", true, -17},
      {"+8", true, 8},
      {"0007", true, 7},
      {"", false, std::nullopt},
      {"   ", false, std::nullopt},
      {"\n", false, std::nullopt},
      {"+ 5", false, std::nullopt},
      {"-", false, std::nullopt},
      {"x1", false, std::nullopt},
      {"POTE", false, std::nullopt},
      {"0x1F", true, 0},
      {"1.5", true, 1},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", true, std::nullopt},
      {"-9223372036854775809", true, std::nullopt},
      {std::string(500, '9'), true, std::nullopt},
      {std::string(500, '0') + "12", true, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(integer_of(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(has_integer(c.text.data(), c.text.data() + c.text.size()), c.has)
        << '"' << c.text << '"';
  }
}

TEST(AsciiNumber, FieldBoundaryEndsANumber) {
  const std::string line = "   12345-6.5E+07";
  std::int64_t node = 0;
  // The first six columns hold three spaces and 123. The digits 45 follow directly, so only the
  // end pointer keeps them out of the node.
  ASSERT_TRUE(read_integer(line.data(), line.data() + 6, node));
  EXPECT_EQ(node, 123);
  double value = 0;
  ASSERT_TRUE(read_real(line.data() + 6, line.data() + 14, value));
  EXPECT_EQ(value, 45.0);  // "45-6.5E+" reads 45
  ASSERT_TRUE(read_real(line.data() + 8, line.data() + 15, value));
  EXPECT_EQ(value, -6.5);  // the exponent "E+0" is cut to "E+": not part of the number
}

// Text without a number gives 0, just as "0" would, and a value beyond int stops at the nearer
// limit, even with 400 digits.
TEST(AsciiNumber, IntegersSaturateAsAtoi) {
  struct Case {
    std::string text;
    int value;
  };
  const std::vector<Case> cases = {
      {"  8", 8},
      {"abc", 0},
      {"", 0},
      {"-5", -5},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {std::string(400, '9'), INT_MAX},
      {"12abc", 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_int_saturating(c.text.data(), c.text.data() + c.text.size()), c.value)
        << '"' << c.text << '"';
  }
}

TEST(AsciiNumber, Reals) {
  struct Case {
    std::string text;
    std::optional<double> value;
    ExponentLetters letters = ExponentLetters::e_only;
  };
  // An exponent letter without digits after it is left unread, so "1.5E+" is 1.5. With D not
  // allowed as a letter, "1.5D+01" ends at the D and gives 1.5 instead of 15. The two texts near
  // 2.47e-324 lie just below and just above half the smallest subnormal, so one rounds to 0 and
  // the other up to it.
  const std::vector<Case> cases = {
      {"12.5", 12.5},
      {" \n+1.25E+01", 12.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5e1", -5.0},
      {"1.5E", 1.5},
      {"1.5E+", 1.5},
      {"1.5e-x", 1.5},
      {"1,5", 1.0},
      {".", std::nullopt},
      {"-.e5", std::nullopt},
      {"e5", std::nullopt},
      {"", std::nullopt},
      {"inf", std::nullopt},
      {"INFINITY", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", 0.0},
      {"1.5D+01", 1.5},
      {"1.5D+01", 15.0, ExponentLetters::e_and_d},
      {"1.5d1", 15.0, ExponentLetters::e_and_d},
      {"01.01.2000", 1.01, ExponentLetters::e_and_d},
      {"1.0E+309", inf},
      {"-1e999999999999999999999", -inf},
      {"1e-999999999999999999999", 0.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", inf},
      {"1.5D+400", inf, ExponentLetters::e_and_d},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"2.4703282292062327e-324", 0.0},
      {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
      {"0." + std::string(400, '0') + "1e400", 0.1},
      // beyond the range although the exponent alone is not: 10^-1501 * 10^1900
      {"0." + std::string(1500, '0') + "1e1900", inf},
      {std::string(400, '9'), inf},
      // 20 digits: past what a 64-bit integer holds (2^64 would wrap to 0)
      {"18446744073709551616", 18446744073709551616.0},
  };
  for (const auto& c : cases) {
    // Equality treats -0.0 and 0.0 as the same, so this comparison cannot see the sign of a zero;
    // the two checks after the loop do.
    EXPECT_EQ(real_of(c.text, c.letters), c.value) << '"' << c.text << '"';
  }
  // The value is too small for a double and becomes zero, but must keep its minus sign.
  EXPECT_TRUE(std::signbit(*real_of("-1e-999")));
  EXPECT_TRUE(std::signbit(*real_of("-0.0")));
}

// Against the C library's correctly rounded conversion (glibc, C locale) as
// an independent reference, on random decimal texts of every shape the
// grammar allows: short fields, long mantissas, huge and tiny exponents.
TEST(AsciiNumber, RealsMatchCorrectlyRoundedReference) {
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937_64 random(42);
  const auto digits = [&](std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      s += static_cast<char>('0' + random() % 10);
    }
    return s;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 2 == 0 ? "-" : "";
    // One text in four gets 1 to 40 digits, the others 1 to 9. There is at least one digit, so
    // each text holds a number.
    const std::size_t length = random() % 4 == 0 ? 1 + random() % 40 : 1 + random() % 9;
    // The point may fall before the first digit or after the last, which gives forms such as ".5"
    // and "5.".
    const std::size_t point = random() % (length + 1);
    std::string mantissa = digits(length);
    if (random() % 3 != 0) {
      mantissa.insert(point, ".");
    }
    text += mantissa;
    if (random() % 2 == 0) {
      // The cast comes before the subtraction because random() is unsigned and a remainder below
      // 350 would wrap. The exponents run from -350 to 349, far enough to reach both infinity and
      // zero.
      text += "E" + std::to_string(static_cast<int>(random() % 700) - 350);
    }
    const double expected = std::strtod(text.c_str(), nullptr);
    const auto got = real_of(text);
    ASSERT_TRUE(got.has_value()) << text;
    // Comparing the bits demands the exact same double and, unlike ==, tells -0.0 from 0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

}  // namespace
}  // namespace rivlok
