#include "text/record_line_kernel.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/net_writer.h"
#include "output_capture.h"
#include "temp_source.h"
#include "text/quick_fields.h"
#include "transient/record_lines.h"

namespace rivlok {
namespace {

using testing::OutputCapture;

// The output node widths whose layouts differ: the common ones and those
// that go the general way (left-aligned, no padding, wider than 8).
constexpr std::array<int, 6> output_widths = {6, 8, 2, 0, -8, 10};

// A line of the wide kernel's width in a buffer with the bytes it may look
// at past the line: fill, so that they can be anything.
std::vector<char> in_view(const std::string& line, std::size_t node_width, char fill) {
  std::vector<char> bytes(line.begin(), line.end());
  bytes.resize(std::max(bytes.size(), wide_line_bytes(node_width)), fill);
  return bytes;
}

// Today's way through a line: the quick field readers where they take every
// field, else the exact reading. quick says which.
struct TodaysRecords {
  std::array<Record, records_per_line> records{};
  std::size_t count = 0;
  bool quick = true;
};

TodaysRecords todays_records(const std::string& line, std::size_t node_width) {
  TodaysRecords today;
  const std::vector<char> bytes = in_view(line, node_width, ' ');
  const std::size_t stride = node_width + quick_value_field;
  ValueShapes shapes;
  for (std::size_t k = 0; k < records_per_line && today.quick; ++k) {
    const char* const node_field = bytes.data() + k * stride;
    Record& record = today.records[k];
    QuickValue value;
    today.quick =
        read_node_field_quickly<RecordValues::for_writing>(node_field, node_width, record.node,
                                                           record.node_chars) &&
        read_value_field_quickly<RecordValues::for_writing>(node_field + node_width, value, shapes);
    record.value = 0.0;
    record.rounded = value.rounded;
    record.digits = value.digits;
    record.state = value.state;
  }
  today.count = records_per_line;
  if (!today.quick) {
    const std::string with_end = line + "\n";
    today.count = cut_record_line(Line(with_end.data(), with_end.size()),
                                  static_cast<int>(node_width), today.records);
  }
  return today;
}

std::string written(const Record* records, std::size_t count, int output_width) {
  OutputCapture capture;
  const RecordFormat format = make_record_format(output_width);
  for (std::size_t i = 0; i < count; ++i) {
    write_net_record(capture.out(), format, records[i]);
  }
  return capture.bytes();
}

// The wide kernel on line (its five records, no line end) against today's
// way: where it takes the line, today's way takes it too, with the same
// records (or the same rounding where today's way holds it in millionths),
// and every output node width writes the same bytes. Returns whether the
// kernel took the line.
bool expect_same_as_today(const std::string& line, std::size_t node_width) {
  std::array<Record, wide_line_records> wide{};
  const std::vector<char> bytes = in_view(line, node_width, '7');
  if (!read_record_line_wide(bytes.data(), node_width, wide)) {
    return false;
  }
  const TodaysRecords today = todays_records(line, node_width);
  EXPECT_TRUE(today.quick) << '"' << line << '"';
  EXPECT_EQ(today.count, records_per_line) << '"' << line << '"';
  for (std::size_t k = 0; k < today.count; ++k) {
    const Record& before = today.records[k];
    const Record& now = wide[k];
    const std::string where = '"' + line + "\" record " + std::to_string(k);
    EXPECT_EQ(now.state, ValueState::text) << where;
    EXPECT_EQ(magnitude_of(now.text), before.state == ValueState::digits
                                          ? magnitude_of(before.digits)
                                          : before.rounded.magnitude)
        << where;
    EXPECT_EQ(now.rounded.negative, before.rounded.negative) << where;
    EXPECT_EQ(now.node_chars, before.node_chars) << where;
    EXPECT_EQ(now.node, before.node) << where;
    EXPECT_EQ(now.value, 0.0) << where;
  }
  for (const int output_width : output_widths) {
    EXPECT_EQ(written(wide.data(), wide.size(), output_width),
              written(today.records.data(), today.count, output_width))
        << '"' << line << "\" output width " << output_width;
  }
  return true;
}

// A random digit, zero half the time: runs of zeros decide the boundaries.
char random_digit(std::mt19937_64& random) {
  return random() % 2 == 0 ? '0' : static_cast<char>('1' + random() % 9);
}

// A value field of 10 columns in one of every arrangement of blanks, sign,
// digits, point and exponent (and now and then a character out of place or
// of no kind), right-aligned or not.
std::string value_field(std::mt19937_64& random) {
  if (random() % 16 == 0) {
    const std::string kinds = "  0123456789..+-eEx\t5";
    std::string field(10, ' ');
    for (char& c : field) {
      c = kinds[random() % kinds.size()];
    }
    return field;
  }
  std::string text;
  const std::array<const char*, 4> signs = {"", "", "-", "+"};
  text += signs[random() % signs.size()];
  const std::size_t digits = random() % 10;
  const std::size_t point = random() % 3 == 0 ? digits + 1 : random() % (digits + 1);
  for (std::size_t i = 0; i < digits; ++i) {
    if (i == point) {
      text += '.';
    }
    text += random_digit(random);
  }
  if (point == digits) {
    text += '.';
  }
  if (random() % 2 == 0) {
    text += random() % 2 == 0 ? 'E' : 'e';
    text += signs[random() % signs.size()];
    const std::size_t exponent_digits = 1 + random() % 3;
    const int exponent = static_cast<int>(random() % 20);
    std::array<char, 8> number{};
    static_cast<void>(std::snprintf(number.data(), number.size(), "%0*d",
                                    static_cast<int>(exponent_digits), exponent));
    text += number.data();
  }
  if (text.size() > 10) {
    text.erase(0, text.size() - 10);
  }
  if (random() % 12 == 0) {
    text += ' ';  // a blank after the number
  }
  std::string field = std::string(10 - std::min<std::size_t>(text.size(), 10), ' ') + text;
  field.resize(10, ' ');
  if (random() % 30 == 0) {
    field[random() % 10] = " .+-E0"[random() % 6];
  }
  return field;
}

// A value field as the writers of these files make them.
std::string common_value_field(std::mt19937_64& random) {
  std::array<char, 32> text{};
  const double value = static_cast<double>(random() % 20'000'000) / 10'000.0 - 1000.0;
  const char* const format = random() % 2 == 0 ? "%10.4f" : value < 0 ? "%10.3E" : "%10.4E";
  static_cast<void>(std::snprintf(text.data(), text.size(), format, value));
  return text.data();
}

std::string node_field(std::mt19937_64& random, std::size_t width) {
  std::array<char, 32> text{};
  const auto node = static_cast<unsigned long long>(random() % 100'000'000);
  switch (random() % 12) {
    case 0:
      static_cast<void>(
          std::snprintf(text.data(), text.size(), "%0*llu", static_cast<int>(width), node));
      break;
    case 1:
      return std::string(width, ' ');
    case 2:
      static_cast<void>(
          std::snprintf(text.data(), text.size(), "%-*llu", static_cast<int>(width), node));
      break;
    default:
      static_cast<void>(
          std::snprintf(text.data(), text.size(), "%*llu", static_cast<int>(width), node));
  }
  std::string field(text.data());
  return field.substr(field.size() - width);
}

class WideKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wide_record_lines_available()) {
      GTEST_SKIP() << "the processor lacks AVX2";
    }
  }
};

// Random lines of every node width the kernel takes, the value fields in
// every arrangement: whatever the kernel takes, it takes as today's way
// does; and it takes most lines of the common shapes.
TEST_F(WideKernel, AgreesWithTodaysWayOnRandomLinesSweep) {
  std::mt19937_64 random(19);
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    std::size_t taken = 0;
    constexpr int lines = 10'000;
    for (int i = 0; i < lines; ++i) {
      // Mostly one field in question among fields of the common form, so
      // that each arrangement decides whether its line is taken.
      const bool one_in_question = random() % 4 != 0;
      const std::size_t in_question = random() % records_per_line;
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        const bool common = one_in_question && k != in_question;
        line += common ? std::string(width - 1, ' ') + "4" : node_field(random, width);
        line += common ? common_value_field(random) : value_field(random);
      }
      taken += expect_same_as_today(line, width) ? 1 : 0;
    }
    EXPECT_GT(taken, lines / 5) << "width " << width;
  }
}

// The same lines the benchmark and the writers of these files make
// ("%10.4f", "%10.4E", "%10.3E" for negative values), every one taken.
TEST_F(WideKernel, TakesTheCommonForms) {
  std::mt19937_64 random(7);
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    for (int i = 0; i < 300; ++i) {
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        std::array<char, 32> text{};
        static_cast<void>(std::snprintf(
            text.data(), text.size(), "%*llu", static_cast<int>(width),
            static_cast<unsigned long long>(random() % (width >= 8 ? 99'999'999 : 9)) + 1));
        line += text.data();
        line += common_value_field(random);
      }
      EXPECT_TRUE(expect_same_as_today(line, width)) << '"' << line << '"';
    }
  }
}

// One field at each boundary of what the kernel takes, in a line of fields
// it takes; whether the line is taken, and if so, as today's way takes it.
TEST_F(WideKernel, FieldBoundaries) {
  struct Case {
    std::string field;  // blanks added after a shorter one
    bool taken;
  };
  const std::vector<Case> cases = {
      // Whole digits: seven at most, six when negative.
      {" 9999999.0", true},
      {"10000000.0", false},
      {"-999999.00", true},
      {"-1000000.0", false},
      {"   -0.0000", true},  // a negative zero, written as zero
      {"-0.0000001", false},
      // Digits past the sixth decimal: zeros only.
      {"1.23456700", true},
      {"1.23456750", false},
      {"1.23456701", false},
      {"0.00000050", false},
      {".000000000", true},
      // The exponents at the table's edges.
      {".000001E12", true},
      {"0.0000E+12", true},
      {"0.0000E+13", false},
      {"100000E-11", true},
      {"0.0000E-11", true},
      {"0.0000E-12", false},
      {"1.2345E+06", true},
      {"1.2345E+07", false},
      {"1.0000E-06", true},
      {"1.0000E-07", false},
      {"  1.5e+02", false},
      {"   1.5e+02", true},
      {"    1.5e-2", true},
      {"     1.5E2", true},
      {"    1.5E02", true},
      {"   1.5E002", false},  // three exponent digits
      {"   1.5E+0 ", false},
      {"      1.5E", false},
      {"     1.5E+", false},
      {"    1.5E+-", false},
      {"   1.5E1.0", false},
      {"1E+1000002", false},  // the letter before column 6
      {"1E10000002", false},
      {"0000001E.5", false},  // no sign or digit after the letter
      {"000001E+.5", false},  // no digit after the letter's sign
      {"0000001E+5", true},
      {"00000001E5", true},
      {"1234567E+-", false},
      {"123456E+5-", false},
      {"       -5-", false},
      {"   -5.E+01", true},
      {"  1.E+02  ", false},
      {"    1.E+02", true},
      {"    .5E+01", true},
      {"     .E+01", false},
      {"    -.E+01", false},
      {"   +1.5E+0", true},
      {"   -1.5E-0", true},
      // Signs, points and blanks.
      {"      +1.5", true},
      {"     +-1.5", false},
      {"      1-.5", false},
      {"     1.5.5", false},
      {"        1.", true},
      {"         .", false},
      {"        -.", false},
      {"       -.5", true},
      {"          ", false},
      {"     1 1.5", false},
      {"1.5       ", false},
      {"  000012.5", true},
      {"\t     12.5", false},
      {"    12.5\t ", false},
      {std::string("  12.5\0 00", 10), false},
  };
  const std::string other = "       1  124.0000";
  for (const auto& c : cases) {
    std::string field = c.field;
    field.resize(10, ' ');
    for (std::size_t k = 0; k < records_per_line; ++k) {
      std::string line;
      for (std::size_t i = 0; i < records_per_line; ++i) {
        line += i == k ? "       2" + field : other;
      }
      EXPECT_EQ(expect_same_as_today(line, 8), c.taken) << '"' << field << "\" in record " << k;
    }
  }
}

// Node fields: blanks, then digits to the last column, no leading zero.
TEST_F(WideKernel, NodeFieldBoundaries) {
  struct Case {
    const char* field;
    std::size_t width;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"       1", 8, true}, {"99999999", 8, true}, {"       0", 8, true},  {"      01", 8, false},
      {"0", 1, true},        {"7", 1, true},        {"1       ", 8, false}, {"    1 1", 7, false},
      {"   -1", 5, false},   {"   +1", 5, false},   {"     ", 5, false},    {"  1.0", 5, false},
  };
  for (const auto& c : cases) {
    for (std::size_t k = 0; k < records_per_line; ++k) {
      std::string line;
      for (std::size_t i = 0; i < records_per_line; ++i) {
        line += i == k ? std::string(c.field) : std::string(c.width - 1, ' ') + "3";
        line += "  124.0000";
      }
      EXPECT_EQ(expect_same_as_today(line, c.width), c.taken)
          << '"' << c.field << "\" in record " << k;
    }
  }
}

// Every exponent from -16 to 16 on mantissas whose digits reach every
// place: taken exactly where the digits land within the target's columns.
TEST_F(WideKernel, EveryExponent) {
  const std::array<const char*, 6> mantissas = {"1.2345", "-1.234", "0.0001",
                                                "9.0000", "1234.",  "0.0000"};
  std::size_t taken = 0;
  for (const char* mantissa : mantissas) {
    for (int exponent = -16; exponent <= 16; ++exponent) {
      std::array<char, 32> text{};
      static_cast<void>(std::snprintf(text.data(), text.size(), "%sE%+03d", mantissa, exponent));
      std::string field(text.data());
      if (field.size() > 10) {
        continue;
      }
      field.insert(0, 10 - field.size(), ' ');
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        line += "       5" + field;
      }
      taken += expect_same_as_today(line, 8) ? 1 : 0;
    }
  }
  EXPECT_GT(taken, 40U);
}

// A block through read_records as the converter reads it, and line by line
// the exact way with every value written from its double: the same bytes.
// Returns how many records came as text (the wide way).
std::size_t expect_block_as_exact(const std::string& bytes, int node_width,
                                  const std::string& what) {
  std::size_t as_text = 0;
  std::string wide_bytes;
  std::string exact_bytes;
  for (const int output_width : {6, -8}) {
    const RecordFormat format = make_record_format(output_width);
    {
      testing::TempSource file(bytes);
      std::vector<char> block(min_reader_capacity);
      LineReader reader = make_line_reader(file.get(), block);
      OutputCapture capture;
      read_records(reader, node_width, RecordValues::for_writing, [&](const Record& record) {
        as_text += record.state == ValueState::text ? 1 : 0;
        write_net_record(capture.out(), format, record);
      });
      wide_bytes = capture.bytes();
    }
    testing::TempSource file(bytes);
    std::vector<char> block(min_reader_capacity);
    LineReader reader = make_line_reader(file.get(), block);
    OutputCapture capture;
    Line line;
    std::array<Record, records_per_line> records{};
    while (read_line(reader, line) && is_record_line(line)) {
      const std::size_t count = cut_record_line(line, node_width, records);
      for (std::size_t i = 0; i < count; ++i) {
        write_net_record(capture.out(), format, records[i].value, records[i].node);
      }
    }
    exact_bytes = capture.bytes();
    EXPECT_EQ(wide_bytes, exact_bytes) << what << ", output width " << output_width;
  }
  return as_text / 2;
}

// Blocks of common lines through read_records: the wide way is taken for
// every line that has the bytes past it in view, and lines broken by a
// Ctrl-Z, a NUL, a CR or a line feed, lines cut short or made longer, and
// the file's last lines go the other ways, all writing what the exact way
// writes.
TEST_F(WideKernel, ReadRecordsTakesItWhole) {
  std::mt19937_64 random(5);
  for (int node_width = 1; node_width <= static_cast<int>(max_wide_node_field); ++node_width) {
    const auto width = static_cast<std::size_t>(node_width);
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i) {
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        line += std::string(width - 1, ' ') + static_cast<char>('1' + k);
        line += common_value_field(random);
      }
      lines.push_back(line);
    }
    std::string plain;
    for (const std::string& line : lines) {
      plain += line + (random() % 2 == 0 ? "\r\n" : "\n");
    }
    const std::string what = "width " + std::to_string(node_width);
    // All but the last few lines the wide way (the last lack the bytes past
    // them that the wide way looks at).
    EXPECT_GE(expect_block_as_exact(plain + "POTE\r\n", node_width, what),
              (lines.size() - 2) * records_per_line)
        << what;
    expect_block_as_exact(plain, node_width, what + " at the end");
    struct Break {
      const char* name;
      std::string bytes;
    };
    const std::vector<Break> breaks = {
        {"Ctrl-Z", std::string(1, '\x1a')},
        {"NUL", std::string(1, '\0')},
        {"CR", "\r"},
        {"line feed", "\n"},
        {"blank", " "},
        {"digit", "7"},
    };
    for (const Break& b : breaks) {
      for (int round = 0; round < 4; ++round) {
        // Put it somewhere in a line or just past one.
        std::string bytes = plain + "POTE\r\n";
        const std::size_t at = random() % (bytes.size() - 100);
        if (round % 2 == 0) {
          bytes.insert(at, b.bytes);
        } else {
          bytes.replace(at, 1, b.bytes);
        }
        expect_block_as_exact(bytes, node_width,
                              what + ", " + b.name + " at " + std::to_string(at));
      }
    }
  }
}

}  // namespace
}  // namespace rivlok
