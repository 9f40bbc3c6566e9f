#include "text/quick_fields.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/fixed_format.h"
#include "test_entry_points.h"
#include "text/ascii_number.h"
#include "text/record.h"

namespace rivlok {
namespace {

using testing::read_value_field_quickly;

// What the exact path writes for a field: read_real, then the formatter.
std::string written_exactly(const std::string& field, double& value) {
  value = 0.0;
  read_real(field.data(), field.data() + field.size(), value);
  std::string text(max_fixed_chars, '?');
  text.resize(format_fixed(value, 0, text.data()));
  return text;
}

std::string text_of(Millionths m) {
  std::array<char, 40> text{};
  static_cast<void>(std::snprintf(text.data(), text.size(), "%s%llu.%06llu", m.negative ? "-" : "",
                                  static_cast<unsigned long long>(m.magnitude / 1'000'000),
                                  static_cast<unsigned long long>(m.magnitude % 1'000'000)));
  return text.data();
}

// Reads a ten-character field both ways (SSE2 where the CPU has it, and the
// portable classification), checks that they agree, and when accepted that
// the result is exactly the exact path's: the same double, bit for bit, and
// the same written text. Returns whether the field was accepted.
bool quick_matches_exact(const std::string& field) {
  EXPECT_EQ(field.size(), quick_value_field);
  QuickValue quick;
  QuickValue portable;
  const bool accepted = read_value_field_quickly(field.data(), quick);
  EXPECT_EQ(read_value_field_portably(field.data(), portable), accepted) << '"' << field << '"';
  // With the shapes kept from every field read before (of other shapes in
  // the same slot too), and with none kept yet: the same as without.
  static ValueShapes warm;
  ValueShapes fresh;
  QuickValue with_warm;
  QuickValue with_fresh;
  QuickValue for_writing;
  QuickValue for_ranges;
  EXPECT_EQ(read_value_field_quickly<RecordValues::with_double>(field.data(), with_warm, warm),
            accepted)
      << '"' << field << '"';
  EXPECT_EQ(read_value_field_quickly<RecordValues::with_double>(field.data(), with_fresh, fresh),
            accepted)
      << '"' << field << '"';
  EXPECT_EQ(read_value_field_quickly<RecordValues::for_writing>(field.data(), for_writing, warm),
            accepted)
      << '"' << field << '"';
  EXPECT_EQ(read_value_field_quickly<RecordValues::for_ranges>(field.data(), for_ranges, warm),
            accepted)
      << '"' << field << '"';
  if (!accepted) {
    return false;
  }
  // The rounding alone in millionths: the same, never as digits.
  EXPECT_EQ(for_ranges.state, ValueState::rounded) << '"' << field << '"';
  EXPECT_EQ(for_ranges.rounded, quick.rounded) << '"' << field << '"';
  // The rounding alone: the same, as digits where they give it.
  if (for_writing.state == ValueState::digits) {
    EXPECT_EQ((Millionths{magnitude_of(for_writing.digits), for_writing.rounded.negative}),
              quick.rounded)
        << '"' << field << '"';
  } else {
    EXPECT_EQ(for_writing.rounded, quick.rounded) << '"' << field << '"';
  }
  for (const QuickValue& kept : {with_warm, with_fresh}) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.value), std::bit_cast<std::uint64_t>(quick.value))
        << '"' << field << '"';
    EXPECT_EQ(kept.rounded, quick.rounded) << '"' << field << '"';
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(quick.value), std::bit_cast<std::uint64_t>(portable.value))
      << '"' << field << '"';
  EXPECT_EQ(quick.rounded, portable.rounded) << '"' << field << '"';
  double exact = 0;
  const std::string text = written_exactly(field, exact);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(quick.value), std::bit_cast<std::uint64_t>(exact))
      << '"' << field << '"';
  EXPECT_EQ(text_of(quick.rounded), text) << '"' << field << '"';
  return true;
}

// Fields at the boundaries of the rounding as digits (no digit beyond the
// sixth decimal, below 10^7 or 10^6 when negative, the digits moved 0 to 15
// lanes): whether it gives the digits (and quick_matches_exact that they are
// right).
TEST(QuickFields, RoundedAsDigits) {
  struct Case {
    std::string field;
    bool digits;
  };
  const std::vector<Case> cases = {
      {"  123.4567", true},  {" 9999999.9", true},  {"10000000.0", false}, {"-999999.99", true},
      {"-9999999.9", false}, {"0.12345678", false}, {"0.12345600", true},  {"1.8315E+02", true},
      {"1.8315E-02", true},  {"1.8315E-03", false}, {"0.0000E-07", true},  {"0.0000E-08", false},
      {"1.0000E-06", true},  {"1.0000E-07", false}, {"   1234567", false}, {"  1234567.", true},
      {"    1234.5", true},  {"-0.0000000", true},  {"1.0000E+06", true},  {"1.0000E+07", false},
      {"-1.000E+05", true},  {"-1.000E+06", false}, {"       .5 ", false}, {"        .5", true},
      {"    9999.9", true},  {"0.000001  ", false}, {"  0.000001", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.field.size(), quick_value_field);
    ValueShapes shapes;
    QuickValue value;
    const bool accepted =
        read_value_field_quickly<RecordValues::for_writing>(c.field.data(), value, shapes);
    EXPECT_EQ(accepted && value.state == ValueState::digits, c.digits) << '"' << c.field << '"';
    EXPECT_EQ(quick_matches_exact(c.field), accepted) << '"' << c.field << '"';
  }
}

// Fields at every boundary of the quick path: whether it takes them, and
// (when it does) that it gives what the exact path gives.
TEST(QuickFields, ValueFieldTable) {
  struct Case {
    std::string field;
    bool accepted;
  };
  const std::vector<Case> cases = {
      // the common shapes
      {"1.8315E+02", true},
      {"-2.408E+02", true},
      {"  123.4567", true},
      {" -123.4567", true},
      {"   -0.0010", true},
      {"0.12345678", true},
      {"1234567890", false},  // 10^9 and more: the exact path
      {"         0", true},
      {"      -0.0", true},  // written without a minus sign
      {"-0.0000004", true},  // rounds to zero, keeps its minus sign
      {"-0.0000005", false},
      {"+1.5      ", false},  // blanks after the number
      {"+1.5000000", true},
      {"0000012.50", true},
      {"        .5", true},
      {"        5.", true},
      {"       -.5", true},
      {"         .", false},
      {"         -", false},
      {"          ", false},
      {"1.5E     1", false},
      {"    1.5E+3", true},
      {"     1.5E3", true},
      {"    1.5e-3", true},
      {"    1.5E+ ", false},
      {"     1.5E+", false},
      {"      1.5E", false},
      {"     1E+1E", false},
      {"    1..5E1", false},
      {"   1.5.1  ", false},
      {" 1-5      ", false},
      {" 1+5E1    ", false},
      {"  --1.5E+1", false},
      {"   1.5E--1", false},
      {"\t      1.5", false},
      {"  1.\t5    ", false},
      {"     1,5  ", false},
      {"     0x1F ", false},
      {"       inf", false},
      {"  12\r45   ", false},
      // exactly half a millionth: the 17 digits decide, the exact path
      {" 1.6549565", false},
      {" 0.1234565", false},
      {"-0.1234575", false},
      {"0.00000050", false},
      {"5.00000E-7", false},
      {"50E-8     ", false},
      {" 1.6549564", true},
      {" 1.6549566", true},
      {"1.65495651", true},
      {"1.65495649", true},
      {"0.00000049", true},
      {"0.00000051", true},
      // 10^9: the last size the text alone decides is just below
      {"999999999.", true},
      {" 999999999", true},
      {"-999999999", true},
      {"9.999999E8", true},
      {"1.0000E+09", false},
      {"1000000000", false},
      {"     1.E+9", false},
      {"  1.0E+008", true},
      {"     1E+14", false},  // 10^14 millionths and more
      {"    1.E+16", false},
      {"123456.789", true},
      {"1234567.89", true},
      // small values: taken while the double needs no power of ten beyond
      // 10^22 (the mantissa's digits as a whole number divided by it)
      {"1.0000E-13", true},
      {"1.0000E-14", false},
      {"     1E-18", true},
      {"     1E-19", false},
      {"   9.9E-14", true},
      {"    99E-15", true},
      {"  0.1E-13 ", false},
      {" 0.01E-11 ", false},
      {"0.00001E-7", true},
      {"   1.0E-20", false},
      {"  -1.0E-99", false},
      {"   1.0E+99", false},
      {"  1.0E-400", false},
      {"  1.0E+400", false},
      // three exponent digits at most
      {"   1.5E001", true},
      {"  1.5E+001", true},
      {"  1.5E-001", true},
      {"  1.5E0001", false},
      {" 1.5E+1002", false},
      {" 1.5E-1002", false},
      {"1.5E+00001", false},
      {"1E+0000001", false},
      {"1E0000001 ", false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.field.size(), quick_value_field) << '"' << c.field << '"';
    EXPECT_EQ(quick_matches_exact(c.field), c.accepted) << '"' << c.field << '"';
  }
}

// Every arrangement of a field: blanks, sign, digits, point, letter, exponent
// sign and exponent digits, each with random digits, against the exact path.
TEST(QuickFields, ValueFieldShapes) {
  std::mt19937_64 random(11);
  const auto digit = [&] { return static_cast<char>('0' + random() % 10); };
  std::size_t accepted = 0;
  const std::array<std::string, 5> signs = {"", "-", "+", "--", " "};
  const std::array<std::string, 7> letters = {"", "E", "e", "E+", "E-", "e-", "E "};
  for (std::size_t blanks = 0; blanks <= 9; ++blanks) {
    for (const std::string& sign : signs) {
      for (const std::string& letter : letters) {
        for (std::size_t exponent_digits = letter.empty() ? 0 : 1; exponent_digits <= 4;
             ++exponent_digits) {
          const std::size_t used = blanks + sign.size() + letter.size() + exponent_digits;
          if (used >= quick_value_field) {
            continue;
          }
          const std::size_t mantissa = quick_value_field - used;
          // Point at every place (or none: point == mantissa).
          for (std::size_t point = 0; point <= mantissa; ++point) {
            for (int round = 0; round < 6; ++round) {
              std::string field(blanks, ' ');
              field += sign;
              for (std::size_t i = 0; i < mantissa; ++i) {
                field += i == point ? '.' : digit();
              }
              field += letter;
              for (std::size_t i = 0; i < exponent_digits; ++i) {
                // Mostly small exponents, so that the value stays in range.
                field += i + 2 < exponent_digits || (round % 2 == 0 && i + 1 < exponent_digits)
                             ? '0'
                             : digit();
              }
              ASSERT_EQ(field.size(), quick_value_field);
              accepted += quick_matches_exact(field) ? 1U : 0U;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(accepted, 0U);
}

// Random fields of the characters that matter, against the exact path.
TEST(QuickFields, ValueFieldRandom) {
  std::mt19937_64 random(12);
  // The NUL belongs to the alphabet: taken with the array's size.
  static constexpr char letters[] = "0123456789012345678901234567890123456789  ..--+Ee\t\r\n\0x";
  const std::string alphabet(letters, sizeof letters - 1);
  for (int i = 0; i < 400'000; ++i) {
    std::string field(quick_value_field, ' ');
    // Start with a few blanks and fill the rest from the alphabet.
    for (std::size_t at = random() % 6; at < field.size(); ++at) {
      field[at] = alphabet[random() % alphabet.size()];
    }
    quick_matches_exact(field);
  }
  // Numbers as a program writes them: printf formats that fill ten columns.
  const std::array<const char*, 6> formats = {"%10.4f", "%10.6f", "%10.3E",
                                              "%10.4E", "%10.7f", "%10.2E"};
  for (int i = 0; i < 400'000; ++i) {
    const double magnitude =
        std::ldexp(static_cast<double>(random() % 1'000'000), static_cast<int>(random() % 60) - 40);
    const double value = random() % 2 == 0 ? magnitude : -magnitude;
    std::array<char, 64> text{};
    const int size =
        std::snprintf(text.data(), text.size(), formats[random() % formats.size()], value);
    if (size == static_cast<int>(quick_value_field)) {
      quick_matches_exact(std::string(text.data(), quick_value_field));
    }
  }
}

// Every seven-decimal field from 0.0000000 to 0.9999999 in one shape:
// rounding, ties and carries across all six decimals.
TEST(QuickFields, ValueFieldSevenDecimalSweep) {
  std::array<char, 16> text{};
  for (int n = 0; n < 10'000'000; n += 7) {
    static_cast<void>(std::snprintf(text.data(), text.size(), " 0.%07d", n));
    const bool tie = n % 10 == 5;
    EXPECT_EQ(quick_matches_exact(text.data()), !tie) << text.data();
  }
}

// The node's text as the quick node reader gives it: the field's first width
// characters right-aligned in 8 lanes with blanks before them, lane 0 in the
// lowest byte; 0 when the digits begin with a zero that is not the only one.
std::uint64_t expected_node_chars(const std::string& field, std::size_t width) {
  const std::string inside = field.substr(0, width);
  const std::size_t first = inside.find_first_not_of(' ');
  if (inside[first] == '0' && first + 1 < width) {
    return 0;
  }
  const std::string text = std::string(8 - width, ' ') + inside;
  std::uint64_t lanes = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    lanes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return lanes;
}

TEST(QuickFields, IntegerFieldTable) {
  struct Case {
    std::string field;  // the field, then bytes of the next field
    std::size_t width;
    bool accepted;
    std::int64_t value;
  };
  const std::vector<Case> cases = {
      {"       1xxxxxxx", 8, true, 1},
      {"12345678", 8, true, 12345678},
      {"99999999", 8, true, 99999999},
      {"00000042", 8, true, 42},
      {"       0", 8, true, 0},
      {"      00", 8, true, 0},
      {"      01", 8, true, 1},
      {"      10", 8, true, 10},
      {"0xxxxxxx", 1, true, 0},
      {"05xxxxxx", 2, true, 5},
      {"50xxxxxx", 2, true, 50},
      {"1       ", 1, true, 1},
      {"        ", 8, false, 0},
      {"     -12", 8, false, 0},
      {"     +12", 8, false, 0},
      {"    12  ", 8, false, 0},
      {"  1 2345", 8, false, 0},
      {"\t      1", 8, false, 0},
      {std::string("    12\0"
                   "1",
                   8),
       8, false, 0},
      {"     1\n1", 8, false, 0},
      {"     1.51.2345E+02", 6, true, 1},
      {"123456-1.234E+05", 6, true, 123456},
      {"     11.8315E+02", 6, true, 1},
      {"      1.8315E+02", 6, false, 0},
      {"7xxxxxxx", 1, true, 7},
      {" xxxxxxx", 1, false, 0},
      {"12xxxxxx", 2, true, 12},
      {" 1234567", 7, true, 123456},  // the eighth byte is the next field's
      {"1234567 ", 7, true, 1234567},
  };
  for (const auto& c : cases) {
    ASSERT_GE(c.field.size(), 8U);
    std::int64_t value = -1;
    std::uint64_t chars = 1;
    const bool accepted =
        read_node_field_quickly<RecordValues::with_double>(c.field.data(), c.width, value, chars);
    EXPECT_EQ(accepted, c.accepted) << '"' << c.field << "\" " << c.width;
    if (accepted) {
      EXPECT_EQ(value, c.value) << '"' << c.field << "\" " << c.width;
      EXPECT_EQ(chars, expected_node_chars(c.field, c.width)) << '"' << c.field << "\" " << c.width;
      std::int64_t exact = -1;
      ASSERT_TRUE(read_integer(c.field.data(), c.field.data() + c.width, exact));
      EXPECT_EQ(value, exact);
    }
  }
}

// Random node fields of every width against read_integer.
TEST(QuickFields, IntegerFieldRandom) {
  std::mt19937_64 random(13);
  // The NUL belongs to the alphabet: taken with the array's size.
  static constexpr char letters[] = "0123456789012345678901234567890123456789    -+\t\n\0x";
  const std::string alphabet(letters, sizeof letters - 1);
  for (int i = 0; i < 300'000; ++i) {
    const std::size_t width = 1 + random() % max_quick_integer_field;
    std::string field(8, ' ');
    // Blanks up to a random column, then digits and now and then another byte.
    const std::size_t digits_from = random() % (width + 1);
    for (std::size_t at = digits_from; at < field.size(); ++at) {
      field[at] = random() % 8 == 0 ? alphabet[random() % alphabet.size()]
                                    : static_cast<char>('0' + random() % 10);
    }
    std::int64_t value = -1;
    std::uint64_t chars = 1;
    std::int64_t number_if_needed = -1;
    std::uint64_t node_chars = 1;
    EXPECT_EQ(read_node_field_quickly<RecordValues::for_writing>(field.data(), width,
                                                                 number_if_needed, node_chars),
              read_node_field_quickly<RecordValues::with_double>(field.data(), width, value, chars))
        << '"' << field << "\" " << width;
    if (read_node_field_quickly<RecordValues::with_double>(field.data(), width, value, chars)) {
      EXPECT_EQ(node_chars, chars);
      EXPECT_EQ(number_if_needed, chars != 0 ? 0 : value) << '"' << field << "\" " << width;
      Record record;
      record.node = number_if_needed;
      record.node_chars = node_chars;
      EXPECT_EQ(node_number(record), value) << '"' << field << "\" " << width;
      std::int64_t exact = -1;
      ASSERT_TRUE(read_integer(field.data(), field.data() + width, exact)) << field;
      EXPECT_EQ(value, exact) << '"' << field << "\" " << width;
      EXPECT_EQ(chars, expected_node_chars(field, width)) << '"' << field << "\" " << width;
      EXPECT_NE(field[width - 1], ' ');
    } else {
      // Declined only when the field is not blanks and then digits to its end.
      const std::string inside = field.substr(0, width);
      const std::size_t first = inside.find_first_not_of(' ');
      EXPECT_TRUE(first == std::string::npos ||
                  inside.find_first_not_of("0123456789", first) != std::string::npos)
          << '"' << field << "\" " << width;
    }
  }
}

}  // namespace
}  // namespace rivlok
