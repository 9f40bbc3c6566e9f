#include "text/exact_double.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "text/ascii_number.h"

namespace rivlok {
namespace {

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

// Checks text against read_real: read_field_double gives the same outcome
// and the same double bit for bit, and the quick way, where it takes the
// text, does too. Returns whether the quick way took it.
bool quick_agrees_with_read_real(const std::string& text) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  constexpr double untouched = 12345.0;
  double exact = untouched;
  const bool is_number = read_real(first, last, exact);
  double any = untouched;
  EXPECT_EQ(read_field_double(first, last, any), is_number) << '"' << text << '"';
  EXPECT_EQ(bits_of(any), bits_of(exact)) << '"' << text << '"';
  double quick = untouched;
  const bool taken = read_field_double_quickly(first, last, quick);
  if (taken) {
    EXPECT_TRUE(is_number) << '"' << text << '"';
    EXPECT_EQ(bits_of(quick), bits_of(exact)) << '"' << text << '"';
  } else {
    EXPECT_EQ(bits_of(quick), bits_of(untouched)) << '"' << text << '"';
  }
  return taken;
}

TEST(ExactDouble, TakesFieldsWhosePowerOfTenIsExact) {
  struct Case {
    const char* text;
    bool quick;  // the quick way takes it
  };
  const std::array cases = {
      // The largest and smallest exact power of ten, and the first beyond.
      Case{"1e22", true},
      Case{"1e23", false},
      Case{"1e-22", true},
      Case{"1e-23", false},
      Case{"1.5e23", true},  // 15 times 10^22
      Case{"1.5e24", false},
      Case{".1e-21", true},  // 1 divided by 10^22
      Case{".1e-22", false},
      Case{"99999e-27", false},
      Case{"9999.9e-18", true},  // 99999 / 10^19
      // Ten digits, the most a field holds, whole and with a point.
      Case{"9999999999", true},
      Case{"-999999999", true},
      Case{".999999999", true},
      Case{"99999.9999", true},
      Case{"1.23456789", true},
      Case{"9.99999e22", true},
      // Signs and zeros; a zero whatever its exponent.
      Case{"-0", true},
      Case{"+0", true},
      Case{"   -0.0", true},
      Case{"-0e99999", true},
      Case{"0e-999999", true},
      Case{"-.5", true},
      Case{"+1.25", true},
      Case{"5.", true},
      Case{"0.1", true},
      Case{"-0.3", true},
      // Exponent letters, with and without digits after them.
      Case{"1.5E", true},
      Case{"1.5e+", true},
      Case{"1.5e-", true},
      Case{"2.5E+03", true},
      Case{"-2.5e-3", true},
      Case{"1e0000022", true},
      Case{"1e99999999", false},
      // The number ends where the grammar ends it.
      Case{"1.2.3", true},
      Case{"12 34", true},
      Case{"1-2", true},
      Case{"  7x", true},
      // No number, or white space the quick way leaves to read_real.
      Case{"", false},
      Case{"   ", false},
      Case{".", false},
      Case{"-", false},
      Case{"+.e5", false},
      Case{"e5", false},
      Case{"\t1.5", false},
      Case{"\n-2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quick_agrees_with_read_real(c.text), c.quick) << '"' << c.text << '"';
  }
}

TEST(ExactDouble, NegativeZeroKeepsItsSign) {
  double value = 0.0;
  const std::string text = " -0.000";
  ASSERT_TRUE(read_field_double_quickly(text.data(), text.data() + text.size(), value));
  EXPECT_TRUE(std::signbit(value));
}

// Every field of up to ten characters of the grammar's own kinds, drawn at
// random (the same draws every run): the same double as read_real.
TEST(ExactDouble, RandomFieldsAgreeWithReadReal) {
  static constexpr std::string_view alphabet = "  +-.0123456789012345678901234567eE";
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<std::size_t> length(0, max_exact_double_field);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::size_t taken = 0;
  constexpr int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    std::string text(length(random), ' ');
    for (char& c : text) {
      c = alphabet[pick(random)];
    }
    taken += quick_agrees_with_read_real(text) ? 1 : 0;
  }
  EXPECT_GT(taken, static_cast<std::size_t>(draws / 4));  // the quick way is the common one
}

}  // namespace
}  // namespace rivlok
