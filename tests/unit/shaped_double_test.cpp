#include "text/shaped_double.h"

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

// Reads a field of ten characters with shapes (kept between calls, so that
// a shape met before is taken from them) and checks the outcome against
// read_real: where the shaped way takes the field, the same double bit for
// bit; where it does not, the value untouched. Returns whether it took it.
bool shaped_agrees_with_read_real(const std::string& text, DoubleShapes& shapes) {
  EXPECT_EQ(text.size(), shaped_double_field) << '"' << text << '"';
  constexpr double untouched = 12345.0;
  double shaped = untouched;
  const bool taken = read_shaped_double(text.data(), shaped, shapes);
  double exact = untouched;
  const bool is_number = read_real(text.data(), text.data() + text.size(), exact);
  if (taken) {
    EXPECT_TRUE(is_number) << '"' << text << '"';
    EXPECT_EQ(bits_of(shaped), bits_of(exact)) << '"' << text << '"';
  } else {
    EXPECT_EQ(bits_of(shaped), bits_of(untouched)) << '"' << text << '"';
  }
  return taken;
}

TEST(ShapedDouble, TakesOneNumberUpToTheLastColumn) {
  struct Case {
    const char* text;
    bool taken;
  };
  const std::array cases = {
      // The common shapes of a result file.
      Case{"-3.688E+02", true},
      Case{"5.7525E+01", true},
      Case{"5.7525E-01", true},
      Case{"   -1.5E+3", true},
      Case{" 0.1234567", true},
      Case{"-0.1234567", true},
      Case{"  12345678", true},
      Case{"   1234.56", true},
      Case{"      -0.0", true},
      Case{"         5", true},
      Case{"        5.", true},
      Case{"       -.5", true},
      Case{"      +1e2", true},
      Case{"      1E-9", true},
      // The largest and smallest exact power of ten, and the first beyond.
      Case{"   1.0E+22", true},  // 10 times 10^21
      Case{"    1.E+22", true},
      Case{"    1.E+23", false},
      Case{"   1.0E-21", true},
      Case{"   1.0E-22", false},
      Case{"  10000E-9", true},
      Case{"  100.0E-9", true},
      // More than eight mantissa digits, three exponent digits, a run of
      // eight digits from the second column: the exact way's.
      Case{"0.12345678", false},
      Case{"123456789.", false},
      Case{"  1.5E+001", false},
      Case{"-12345678.", false},
      // Anything after the number, or no number.
      Case{"1.5       ", false},
      Case{"    1.5E+ ", false},
      Case{"     1.5E ", false},
      Case{"      1.5E", false},
      Case{"   1.2.3  ", false},
      Case{"    12 345", false},
      Case{"          ", false},
      Case{"         .", false},
      Case{"    -.E+01", false},
      Case{"\t     1.25", false},
      Case{"     1\n.25", false},
  };
  DoubleShapes shapes;
  for (const Case& c : cases) {
    std::string text(c.text, shaped_double_field);
    // Twice: the shape worked out, then the shape kept.
    EXPECT_EQ(shaped_agrees_with_read_real(text, shapes), c.taken) << '"' << text << '"';
    EXPECT_EQ(shaped_agrees_with_read_real(text, shapes), c.taken) << '"' << text << '"';
  }
}

TEST(ShapedDouble, AFieldOfNulBytesIsNotTaken) {
  DoubleShapes shapes;
  const std::string text(shaped_double_field, '\0');
  double value = 1.0;
  EXPECT_FALSE(read_shaped_double(text.data(), value, shapes));
  EXPECT_EQ(value, 1.0);
}

TEST(ShapedDouble, NegativeZeroKeepsItsSign) {
  DoubleShapes shapes;
  const std::string text = "    -0.000";
  double value = 1.0;
  ASSERT_TRUE(read_shaped_double(text.data(), value, shapes));
  EXPECT_TRUE(std::signbit(value));
  EXPECT_EQ(value, 0.0);
}

// The same digits in every shape: the shape kept for one field gives the
// right value for another field of that shape.
TEST(ShapedDouble, FieldsOfOneShapeEachGetTheirOwnDigits) {
  DoubleShapes shapes;
  for (const char* text : {"-3.688E+02", "-9.069E+02", "-1.000E+02", "-0.000E+02", "-9.999E+09"}) {
    EXPECT_TRUE(shaped_agrees_with_read_real(text, shapes)) << text;
  }
}

// Fields of ten characters of the grammar's own kinds, drawn at random (the
// same draws every run), read with one set of shapes, so that shapes are met
// again and slots are taken over: the same double as read_real wherever a
// field is taken. Most draws are of the common shapes.
TEST(ShapedDouble, RandomFieldsAgreeWithReadReal) {
  static constexpr std::string_view alphabet = "  +-.0123456789012345678901234567eE";
  static constexpr std::array<std::string_view, 6> common = {
      "-d.dddE+dd", "d.ddddE-dd", " d.ddddddd", "   dddd.dd", "  -d.ddE+d", "dddddddd.d"};
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> digit('0', '9');
  std::uniform_int_distribution<std::size_t> kind(0, common.size() * 2 - 1);
  DoubleShapes shapes;
  std::size_t taken = 0;
  constexpr int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    std::string text(shaped_double_field, ' ');
    const std::size_t k = kind(random);
    if (k < common.size()) {
      for (std::size_t j = 0; j < text.size(); ++j) {
        text[j] = common[k][j] == 'd' ? static_cast<char>(digit(random)) : common[k][j];
      }
    } else {
      for (char& c : text) {
        c = alphabet[pick(random)];
      }
    }
    taken += shaped_agrees_with_read_real(text, shapes) ? 1 : 0;
  }
  EXPECT_GT(taken, static_cast<std::size_t>(draws / 4));
}

}  // namespace
}  // namespace rivlok
