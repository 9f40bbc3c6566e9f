#include "net/net_writer.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/decimal_digits.h"
#include "output_capture.h"
#include "test_entry_points.h"

namespace rivlok {
namespace {

using testing::OutputCapture;

std::string record_line(double value, std::int64_t node, int width) {
  OutputCapture capture;
  write_net_record(capture.out(), make_record_format(width), value, node);
  return capture.bytes();
}

TEST(NetWriter, RecordLines) {
  struct Case {
    double value;
    std::int64_t node;
    int width;
    std::string line;
  };
  const std::vector<Case> cases = {
      {12.5, 17, 6, "     12.500000      17,\r\n"},
      {-123.25, 1, 6, "   -123.250000       1,\r\n"},
      {1.0, 345, 2, "      1.000000  345,\r\n"},
      {1.0, 345, 0, "      1.000000  345,\r\n"},
      {1.0, 345, -8, "      1.000000  345     ,\r\n"},
      {1.0, -42, 6, "      1.000000     -42,\r\n"},
      {1.0, -42, -6, "      1.000000  -42   ,\r\n"},
      {1.0, 1234567, 6, "      1.000000  1234567,\r\n"},
      {1.0, INT64_MIN, 6, "      1.000000  -9223372036854775808,\r\n"},
      {0.1234565, 9, 6, "      0.123457       9,\r\n"},
      {-0.0, 1, 6, "      0.000000       1,\r\n"},
      {-0.0000004, 1, 6, "     -0.000000       1,\r\n"},
      {1.5E+25, 1, 6, "15000000000000000000000000.000000       1,\r\n"},
      {12345678.123456, 1, 6, "12345678.123456       1,\r\n"},
      {123456789.5, 1, 6, "123456789.500000       1,\r\n"},
      {std::numeric_limits<double>::infinity(), 3, 6, "      1.#INF00       3,\r\n"},
      {-std::numeric_limits<double>::infinity(), 3, 6, "     -1.#INF00       3,\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record_line(c.value, c.node, c.width), c.line)
        << c.value << ' ' << c.node << ' ' << c.width;
  }
}

// A node column far wider than the write buffer is padded in steps; up to
// 640 blanks go straight into the line, 641 and more in steps.
TEST(NetWriter, VeryWideNodeColumns) {
  for (const int width : {5000, -5000, 641, -641, 642, -642}) {
    const std::string line = record_line(2.0, 7, width);
    const std::string padding(static_cast<std::size_t>(width < 0 ? -width : width) - 1, ' ');
    EXPECT_EQ(line, width > 0 ? "      2.000000  " + padding + "7,\r\n"
                              : "      2.000000  7" + padding + ",\r\n");
  }
  EXPECT_EQ(make_record_format(INT_MIN).node_width, std::uint64_t{1} << 31U);
  EXPECT_TRUE(make_record_format(INT_MIN).left_aligned);
}

// The longest line written straight into the buffer's room (reserve_output):
// the longest value text, 640 blanks of padding in place and the longest
// node number, either way aligned. It fills what commit_output allows.
TEST(NetWriter, LongestLineWrittenInPlace) {
  const double value = -std::numeric_limits<double>::max();
  const std::string narrow = record_line(value, INT64_MIN, 0);  // text, "  ", node, ",\r\n"
  const std::string value_text = narrow.substr(0, narrow.find("  "));
  ASSERT_EQ(value_text.size(), 1 + 309 + 1 + 6);
  const std::string padding(640, ' ');
  const std::string node = std::to_string(INT64_MIN);
  const int width = static_cast<int>(padding.size() + node.size());
  EXPECT_EQ(record_line(value, INT64_MIN, width), value_text + "  " + padding + node + ",\r\n");
  EXPECT_EQ(record_line(value, INT64_MIN, -width), value_text + "  " + node + padding + ",\r\n");
}

// A value already in millionths gives the line its double gives.
TEST(NetWriter, RecordLinesFromMillionths) {
  struct Case {
    Millionths value;
    double same_as;
  };
  const std::vector<Case> cases = {
      {{12'500'000, false}, 12.5},
      {{123'250'000, true}, -123.25},
      {{0, false}, -0.0},
      {{0, true}, -0.0000004},
      {{123'457, false}, 0.1234565},
      {{12'345'678'123'456, false}, 12345678.123456},
      {{9'999'999'999'999'998, false}, 9999999999.999998},
  };
  for (const auto& c : cases) {
    OutputCapture capture;
    write_net_record(capture.out(), make_record_format(6), c.value, 42);
    EXPECT_EQ(capture.bytes(), record_line(c.same_as, 42, 6)) << c.same_as;
  }
}

// The line printf would write: the value's text right-aligned in 14 columns,
// two blanks, the node number with the width put into "%<width>lld", a comma.
std::string printf_line(Millionths value, std::int64_t node, int width) {
  std::array<char, 64> text{};
  static_cast<void>(std::snprintf(text.data(), text.size(), "%s%llu.%06llu",
                                  value.negative ? "-" : "",
                                  static_cast<unsigned long long>(value.magnitude / 1'000'000),
                                  static_cast<unsigned long long>(value.magnitude % 1'000'000)));
  std::array<char, 128> line{};
  static_cast<void>(std::snprintf(line.data(), line.size(), "%14s  %*lld,\r\n", text.data(), width,
                                  static_cast<long long>(node)));
  return line.data();
}

// Values and node numbers at the edges of the word-at-a-time line (seven
// whole digits, six when negative; nodes up to 99,999,999 in columns up to
// 8) and beyond them, against printf.
TEST(NetWriter, RecordLinesAgainstPrintf) {
  std::mt19937_64 random(21);
  const std::vector<std::uint64_t> magnitudes = {0,
                                                 1,
                                                 999'999,
                                                 1'000'000,
                                                 999'999'999'999,
                                                 1'000'000'000'000,
                                                 9'999'999'999'999,
                                                 10'000'000'000'000,
                                                 12'345'678'901'234'567,
                                                 UINT64_MAX};
  const std::vector<std::int64_t> nodes = {0,           1,  9,           10,        99'999'999,
                                           100'000'000, -1, -99'999'999, INT64_MAX, INT64_MIN};
  for (int i = 0; i < 20'000; ++i) {
    Millionths value;
    value.magnitude = i < 1000 ? magnitudes[static_cast<std::size_t>(i) % magnitudes.size()]
                               : random() >> (random() % 64);
    value.negative = random() % 2 == 0;
    const std::int64_t node = i < 1000 ? nodes[static_cast<std::size_t>(i / 10) % nodes.size()]
                                       : static_cast<std::int64_t>(random() >> (random() % 64));
    const int width = static_cast<int>(random() % 24) - 12;
    OutputCapture capture;
    write_net_record(capture.out(), make_record_format(width), value, node);
    ASSERT_EQ(capture.bytes(), printf_line(value, node, width))
        << value.magnitude << ' ' << value.negative << ' ' << node << ' ' << width;
  }
}

// Records as the readers hand them on, against printf: from millionths or
// from the double, the node from its text (as the quick node reader gives it,
// right-aligned in 8 lanes) or from its number. The first 5000 records are
// the edges below; the rest random.
void expect_records_as_printf(int count) {
  std::mt19937_64 random(23);
  const std::vector<std::uint64_t> magnitudes = {0,
                                                 1,
                                                 999'999,
                                                 1'000'000,
                                                 9'999'999,
                                                 10'000'000,
                                                 99'999'999,
                                                 100'000'000,
                                                 999'999'999'999,
                                                 1'000'000'000'000,
                                                 9'999'999'999'999,
                                                 10'000'000'000'000};
  const std::vector<std::int64_t> nodes = {
      0, 1, 9, 10, 99, 100, 99'999, 100'000, 999'999, 1'000'000, 9'999'999, 10'000'000, 99'999'999};
  for (int i = 0; i < count; ++i) {
    Record record;
    record.state = i % 7 != 0 ? ValueState::rounded : ValueState::double_only;
    record.rounded.magnitude = i < 5000
                                   ? magnitudes[static_cast<std::size_t>(i) % magnitudes.size()]
                                   : random() >> (20 + random() % 44);
    record.rounded.negative = random() % 2 == 0;
    record.value = (record.rounded.negative ? -1.0 : 1.0) *
                   static_cast<double>(record.rounded.magnitude % 10'000'000'000) / 1e6;
    Millionths expected_value = record.rounded;
    if (record.state == ValueState::double_only) {
      ASSERT_TRUE(to_millionths(record.value, expected_value));
    }
    record.node = i < 5000 ? nodes[static_cast<std::size_t>(i / 12) % nodes.size()]
                           : static_cast<std::int64_t>(random() % 100'000'000 >> (random() % 27));
    if (random() % 4 != 0) {
      std::array<char, 16> text{};
      static_cast<void>(
          std::snprintf(text.data(), text.size(), "%8lld", static_cast<long long>(record.node)));
      for (std::size_t lane = 0; lane < 8; ++lane) {
        record.node_chars |= std::uint64_t{static_cast<unsigned char>(text[lane])} << (8 * lane);
      }
    }
    const std::int64_t node = record.node;
    if (record.node_chars != 0 && random() % 2 == 0) {
      record.node = 0;  // as read for the rounding only: the text alone is known
    }
    // Now and then the rounding as digits, where they may hold it.
    const std::uint64_t digits_below =
        record.rounded.negative ? 1'000'000'000'000U : 10'000'000'000'000U;
    if (record.state == ValueState::rounded && record.rounded.magnitude < digits_below &&
        random() % 2 == 0) {
      std::uint64_t rest = record.rounded.magnitude;
      for (unsigned lane = 16; lane-- > 0; rest /= 10) {
        (lane < 8 ? record.digits.low : record.digits.high) |= (rest % 10) << (8 * (lane % 8));
      }
      record.state = ValueState::digits;
      record.rounded.magnitude = 0;
      record.rounded.negative = expected_value.negative && expected_value.magnitude != 0;
      expected_value.negative = record.rounded.negative;
    }
    const int width = static_cast<int>(random() % 24) - 12;
    OutputCapture capture;
    write_net_record(capture.out(), make_record_format(width), record);
    ASSERT_EQ(capture.bytes(), printf_line(expected_value, node, width))
        << record.rounded.magnitude << ' ' << record.rounded.negative << ' ' << record.node << ' '
        << record.node_chars << ' ' << width;
  }
}

TEST(NetWriter, RecordsAgainstPrintf) { expect_records_as_printf(10'000); }

// The same over 100,000 records (labelled sweep: run in CI and on request).
TEST(NetWriter, RecordsAgainstPrintfSweep) { expect_records_as_printf(100'000); }

// Both numbers at once, on this CPU's way and the portable one, against
// one at a time.
TEST(NetWriter, TwoEightDigitChars) {
  std::mt19937_64 random(24);
  for (int i = 0; i < 1'000'000; ++i) {
    const auto first = static_cast<std::uint32_t>(
        i < 200'000 ? static_cast<std::uint64_t>(i * 500 + i % 500) : random() % 100'000'000);
    const auto second = static_cast<std::uint32_t>(
        i < 200'000 ? 99'999'999 - static_cast<std::uint32_t>(i) * 499 : random() % 100'000'000);
    const DigitWords both = two_eight_digit_chars(first, second);
    const DigitWords portably = two_eight_digit_chars_portably(first, second);
    ASSERT_EQ(both.first, eight_digit_chars(first)) << first;
    ASSERT_EQ(both.second, eight_digit_chars(second)) << second;
    ASSERT_EQ(portably.first, both.first) << first;
    ASSERT_EQ(portably.second, both.second) << second;
  }
}

TEST(NetWriter, EightDigitChars) {
  std::mt19937_64 random(22);
  for (int i = 0; i < 1'000'000; ++i) {
    const auto n = static_cast<std::uint32_t>(
        i < 200'000 ? static_cast<std::uint64_t>(i * 500 + i % 500) : random() % 100'000'000);
    std::array<char, 9> expected{};
    static_cast<void>(std::snprintf(expected.data(), expected.size(), "%08u", n));
    std::array<char, 8> chars{};
    store_little_endian(chars.data(), eight_digit_chars(n));
    ASSERT_EQ(std::string(chars.data(), chars.size()), expected.data()) << n;
  }
}

// Bytes beyond the buffer's room go out in several writes; after a failed
// write everything is dropped and every flush reports the failure.
TEST(NetWriter, OutputBufferFlushesAndDropsAfterAFailure) {
  {
    OutputCapture capture(2048);
    const std::string bytes(5000, 'b');
    put_bytes(capture.out(), bytes.data(), bytes.size());
    put_repeated(capture.out(), ' ', 3000);
    EXPECT_EQ(capture.bytes(), bytes + std::string(3000, ' '));
  }
  const char* const name = "output_buffer_test_read_only.tmp";
  std::FILE* made = std::fopen(name, "wb");
  ASSERT_NE(made, nullptr);
  static_cast<void>(std::fclose(made));
  std::FILE* read_only = std::fopen(name, "rb");  // every write to it fails
  ASSERT_NE(read_only, nullptr);
  std::vector<char> block(2 * max_direct_write);
  OutputBuffer out = make_output_buffer(read_only, block);
  put_repeated(out, 'x', 3000);  // fills the buffer: the write fails
  EXPECT_TRUE(out.failed);
  const std::size_t held = out.size;
  put_bytes(out, "more", 4);
  put_repeated(out, 'y', 10);
  EXPECT_EQ(out.size, held);
  EXPECT_FALSE(flush_output(out));
  static_cast<void>(std::fclose(read_only));
  static_cast<void>(std::remove(name));
}

TEST(NetWriter, HeaderIsTheTypeAsTyped) {
  struct Case {
    const char* type;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"POTE", "POTE\r\n"},
      {"POTENTIAL x", "POTENTIAL x\r\n"},
      {"", "\r\n"},
      {"PO\nTE\n", "PO\r\nTE\r\n\r\n"},
      {"a\r\nb", "a\r\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    OutputCapture capture;
    write_net_header(capture.out(), c.type);
    EXPECT_EQ(capture.bytes(), c.line) << c.type;
  }
}

// Many records through a small buffer: every line arrives whole and in order.
TEST(NetWriter, ManyRecordsThroughASmallBuffer) {
  OutputCapture capture(2048);
  std::string expected;
  const RecordFormat format = make_record_format(6);
  for (int node = 1; node <= 1000; ++node) {
    write_net_record(capture.out(), format, node * 0.5, node);
    const std::string value = std::to_string(node / 2) + (node % 2 == 0 ? ".000000" : ".500000");
    const std::string node_text = std::to_string(node);
    expected.append(14 - value.size(), ' ').append(value).append("  ");
    expected.append(6 - node_text.size(), ' ').append(node_text).append(",\r\n");
  }
  EXPECT_EQ(capture.bytes(), expected);
}

}  // namespace
}  // namespace rivlok

namespace rivlok {
namespace {

// Digit counts at and around every power of ten, against the library's text.
TEST(DecimalDigits, SizeAndTextAtEveryPowerOfTen) {
  std::vector<std::uint64_t> numbers = {0, UINT64_MAX};
  for (const std::uint64_t power : powers_of_ten_64) {
    numbers.insert(numbers.end(), {power - 1, power, power + 1});
  }
  for (const std::uint64_t n : numbers) {
    std::array<char, 24> text{};
    const std::size_t size = testing::write_decimal(n, text.data());
    EXPECT_EQ(decimal_size(n), std::to_string(n).size()) << n;
    EXPECT_EQ(std::string(text.data(), size), std::to_string(n)) << n;
  }
}

}  // namespace
}  // namespace rivlok
