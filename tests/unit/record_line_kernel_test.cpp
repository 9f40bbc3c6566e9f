#include "net/record_line_kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/net_writer.h"
#include "output_capture.h"
#include "temp_source.h"
#include "text/quick_fields.h"
#include "transient/common_record_line.h"
#include "transient/record_lines.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace rivlok {
namespace {

using testing::OutputCapture;

// The output node widths whose layouts differ: every node column the line
// way writes (0 to 8) and those that go record by record (left-aligned,
// wider than 8).
constexpr std::array<int, 12> output_widths = {0, 1, 2, 3, 4, 5, 6, 7, 8, -8, 9, 10};

// What the exact way writes for one line (no line end): its records cut by
// column, each value read as a double and written from it.
std::string written_exactly(const std::string& line, std::size_t node_width, int output_width) {
  const std::string with_end = line + "\n";
  std::array<Record, records_per_line> records{};
  const std::size_t count = cut_record_line(Line(with_end.data(), with_end.size()),
                                            static_cast<int>(node_width), records);
  OutputCapture capture;
  const RecordFormat format = make_record_format(output_width);
  for (std::size_t i = 0; i < count; ++i) {
    write_net_record(capture.out(), format, records[i].value, records[i].node);
  }
  return capture.bytes();
}

// What the quick field readers make of the line's records, written as the
// record way writes them; empty where they do not take every field.
std::string written_quickly(const std::string& line, std::size_t node_width, int output_width) {
  if (node_width > max_quick_integer_field) {
    return {};
  }
  std::string bytes = line;
  bytes.resize(line.size() + 16, ' ');
  const std::size_t stride = node_width + quick_value_field;
  ValueShapes shapes;
  std::array<Record, records_per_line> records{};
  for (std::size_t k = 0; k < records_per_line; ++k) {
    const char* const node_field = bytes.data() + k * stride;
    Record& record = records[k];
    QuickValue value;
    if (!read_node_field_quickly<RecordValues::for_writing>(node_field, node_width, record.node,
                                                            record.node_chars) ||
        !read_value_field_quickly<RecordValues::for_writing>(node_field + node_width, value,
                                                             shapes)) {
      return {};
    }
    record.rounded = value.rounded;
    record.digits = value.digits;
    record.state = value.state;
  }
  OutputCapture capture;
  const RecordFormat format = make_record_format(output_width);
  for (const Record& record : records) {
    write_net_record(capture.out(), format, record);
  }
  return capture.bytes();
}

// The line way on line (its five records, no line end) against the record
// ways: where it takes the line, for every node column, it writes what the
// exact way writes and what the quick field readers write (which take every
// such line up to node width 8), passing over the line and its line end.
// The bytes past the line end are fill, so that they can be anything.
// Returns whether the line way took the line; it takes it or not whatever
// the node column.
bool expect_same_as_today(const std::string& line, std::size_t node_width, char fill = '7') {
  std::string source = line + "\n";
  source.resize(std::max(source.size(), wide_line_bytes(node_width)), fill);
  std::vector<char> target(4 * wide_line_target_room);
  bool taken = false;
  for (std::size_t column = 0; column <= max_wide_node_column; ++column) {
    const WideLines done = write_wide_lines(source, node_width, column, target);
    const std::string where = '"' + line + "\" node column " + std::to_string(column);
    if (column == 0) {
      taken = done.lines == 1;
    }
    EXPECT_EQ(done.lines, taken ? 1U : 0U) << where;
    if (done.lines == 0) {
      EXPECT_EQ(done.read, 0U) << where;
      EXPECT_EQ(done.written, 0U) << where;
      continue;
    }
    EXPECT_EQ(done.read, line.size() + 1) << where;
    const std::string direct(target.data(), done.written);
    const auto output_width = static_cast<int>(column);
    EXPECT_EQ(direct, written_exactly(line, node_width, output_width)) << where;
    if (node_width <= max_quick_integer_field) {
      EXPECT_EQ(direct, written_quickly(line, node_width, output_width)) << where;
    }
  }
  return taken;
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

// A line of five records, each node and value right-aligned in its field.
std::string line_of(std::size_t node_width, const std::array<const char*, records_per_line>& nodes,
                    const std::array<const char*, records_per_line>& values) {
  std::string line;
  for (std::size_t k = 0; k < records_per_line; ++k) {
    const std::string node = nodes[k];
    const std::string value = values[k];
    line += std::string(node_width - std::min(node_width, node.size()), ' ') + node;
    line += std::string(quick_value_field - std::min(quick_value_field, value.size()), ' ') + value;
  }
  return line;
}

// A line of the common forms with nodes of one to five digits.
const std::string common_line = line_of(8, {"1", "22", "333", "4444", "55555"},
                                        {"124.0000", "-12.5000", "1.5E+02", "0.", "1.0000e-3"});

class WideKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wide_record_lines_available()) {
      GTEST_SKIP() << "the processor lacks AVX2";
    }
  }
};

// Random lines of every node width the line way takes, the value fields in
// every arrangement: whatever it takes, it writes as the record ways do; and
// it takes many lines of the common shapes.
TEST_F(WideKernel, AgreesWithTodaysWayOnRandomLinesSweep) {
  std::mt19937_64 random(19);
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    std::size_t taken = 0;
    constexpr int lines = 4'000;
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
// ("%10.4f", "%10.4E", "%10.3E" for negative values), every one taken, with
// nodes of every size the node column holds.
TEST_F(WideKernel, TakesTheCommonForms) {
  std::mt19937_64 random(7);
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    for (int i = 0; i < 200; ++i) {
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        const std::size_t digits = 1 + random() % std::min<std::size_t>(width, 8);
        std::string node = std::to_string(1 + random() % 9);
        while (node.size() < digits) {
          node += static_cast<char>('0' + random() % 10);
        }
        line += std::string(width - node.size(), ' ') + node;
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
      {"1.2345E+6 ", false},
      {"  1.2345E6", true},
      {"  1.2345e6", true},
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
      {"    1..5  ", false},
      {"   1..5E01", false},
      {"  .1.5E+01", false},
      {"      1..5", false},
      {"    .12345", true},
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

// Node fields: blanks, then digits to the last column, no leading zero, at
// most 8 digits (a wider field has blanks before its last 8 columns).
TEST_F(WideKernel, NodeFieldBoundaries) {
  struct Case {
    const char* field;
    std::size_t width;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"       1", 8, true},
      {"99999999", 8, true},
      {"       0", 8, true},
      {"      01", 8, false},
      {"0", 1, true},
      {"7", 1, true},
      {"1       ", 8, false},
      {"    1 1", 7, false},
      {"   -1", 5, false},
      {"   +1", 5, false},
      {"     ", 5, false},
      {"  1.0", 5, false},
      {" 99999999", 9, true},
      {"123456789", 9, false},
      {"  99999999", 10, true},
      {" 123456789", 10, false},
      {"1234567890", 10, false},
      {"         0", 10, true},
      {"        01", 10, false},
      {"  1     1", 9, false},
      {"\t 12345678", 10, false},
      {"         5", 10, true},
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
      for (const char* form : {"%sE%+03d", "%se%d", "%sE%02d"}) {
        std::array<char, 32> text{};
        static_cast<void>(std::snprintf(text.data(), text.size(), form, mantissa, exponent));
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
  }
  EXPECT_GT(taken, 100U);
}

// The letter in column 8 of a value field with a node field of one column
// after it: the exponent's one digit, then the next record, whose value
// field may begin with a blank.
TEST_F(WideKernel, ExponentAtTheFieldsEnd) {
  const std::array<const char*, records_per_line> nodes = {"1", "2", "3", "4", "5"};
  EXPECT_TRUE(expect_same_as_today(
      line_of(1, nodes, {"00000012E1", "1.5E+02", "0000001E-2", "1.5e-2", "-1."}), 1));
  EXPECT_TRUE(expect_same_as_today(
      line_of(1, nodes, {"00000012E1", "00000012E1", "0000012E+1", "000012E-01", "00000012E1"}),
      1));
  EXPECT_FALSE(expect_same_as_today(
      line_of(1, nodes, {"00000012E1", "1.5E+02", "0000001E-2", "1.5e-2", "1.23E1E2"}), 1));
}

// The line end: LF or CR LF right after the fifth value field; anything else
// there (a CR alone, a blank, a sixth record, CR CR LF) declines the line.
// The bytes past the line end are never part of it.
TEST_F(WideKernel, LineEnds) {
  const std::string& line = common_line;
  std::vector<char> target(4 * wide_line_target_room);
  struct Case {
    const char* end;
    std::size_t read;  // 0: declined
  };
  const std::vector<Case> cases = {
      {"\n", line.size() + 1},
      {"\r\n", line.size() + 2},
      {"\r", 0},
      {"\r\r\n", 0},
      {" \n", 0},
      {"7\n", 0},
      {"\0\n", 0},
      {"\x1a\n", 0},
  };
  for (const Case& c : cases) {
    for (const char fill : {' ', '\n', '7', '\0'}) {
      std::string source = line + std::string(c.end, c.end[0] == '\0' ? 2 : std::strlen(c.end));
      source.resize(wide_line_bytes(8), fill);
      const WideLines done = write_wide_lines(source, 8, 6, target);
      // A CR with a line feed after it is a CR LF.
      const bool cr_lf = std::string(c.end) == "\r" && fill == '\n';
      EXPECT_EQ(done.read, cr_lf ? line.size() + 2 : c.read)
          << "line end " << ::testing::PrintToString(std::string(c.end)) << " then "
          << ::testing::PrintToString(std::string(1, fill));
    }
  }
}

// Many lines at once: taken up to the first line declined, or up to where
// fewer than wide_line_bytes of source or wide_line_target_room of target
// are left, and not one byte further.
TEST_F(WideKernel, StopsWhereTheRoomEnds) {
  const std::string& line = common_line;
  std::string source;
  for (int i = 0; i < 10; ++i) {
    source += line + (i % 2 == 0 ? "\n" : "\r\n");
  }
  const std::string expected = written_exactly(line, 8, 0);
  std::vector<char> target(10 * wide_line_target_room);
  // The whole source but its last line, which lacks the bytes past it.
  WideLines done = write_wide_lines(source, 8, 0, target);
  EXPECT_EQ(done.lines, 9U);
  EXPECT_EQ(done.read, source.size() - line.size() - 2);
  EXPECT_EQ(std::string(target.data(), done.written), [&] {
    std::string nine;
    for (int i = 0; i < 9; ++i) {
      nine += expected;
    }
    return nine;
  }());
  // Exactly the bytes past a line that it needs.
  const std::size_t two_lines = 2 * line.size() + 3;  // LF, then CR LF
  done = write_wide_lines(std::span<const char>(source).first(two_lines + wide_line_bytes(8)), 8, 0,
                          target);
  EXPECT_EQ(done.lines, 3U);
  done = write_wide_lines(std::span<const char>(source).first(two_lines + wide_line_bytes(8) - 1),
                          8, 0, target);
  EXPECT_EQ(done.lines, 2U);
  // Exactly the room the third line needs after the first two.
  const std::size_t third = 2 * expected.size() + wide_line_target_room;
  done = write_wide_lines(source, 8, 0, std::span<char>(target).first(third));
  EXPECT_EQ(done.lines, 3U);
  done = write_wide_lines(source, 8, 0, std::span<char>(target).first(third - 1));
  EXPECT_EQ(done.lines, 2U);
  // A line declined in the middle.
  std::string broken = source;
  broken[3 * (line.size() + 1) + 10] = '.';
  done = write_wide_lines(broken, 8, 0, target);
  EXPECT_EQ(done.lines, 3U);
}

// size bytes that end where a page that cannot be read begins, so that a read
// past them faults in any build; empty where there is no such page here
// (not POSIX, or the page not to be had).
class BytesBeforeAGap {
 public:
  explicit BytesBeforeAGap(std::size_t size) {
#if !defined(_WIN32)
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || size > static_cast<std::size_t>(page)) {
      return;
    }
    const auto page_size = static_cast<std::size_t>(page);
    void* const pages =
        mmap(nullptr, 2 * page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      return;
    }
    pages_ = {static_cast<char*>(pages), 2 * page_size};
    if (mprotect(pages_.data() + page_size, page_size, PROT_NONE) == 0) {
      bytes_ = pages_.subspan(page_size - size, size);
    }
#else
    static_cast<void>(size);
#endif
  }
  BytesBeforeAGap(const BytesBeforeAGap&) = delete;
  BytesBeforeAGap& operator=(const BytesBeforeAGap&) = delete;
  ~BytesBeforeAGap() {
#if !defined(_WIN32)
    if (!pages_.empty()) {
      static_cast<void>(munmap(pages_.data(), pages_.size()));
    }
#endif
  }

  std::span<char> bytes() const { return bytes_; }

 private:
  std::span<char> pages_;
  std::span<char> bytes_;
};

// A line of every node width, taken, with exactly wide_line_bytes of source
// from its start: in a heap block of that size (where the sanitizers see a
// read past it) and before a page that cannot be read (where any build
// faults). One byte less declines it.
TEST_F(WideKernel, ReadsNoFurtherThanItsBytes) {
  const std::array<const char*, records_per_line> nodes = {"1", "2", "3", "4", "5"};
  const std::array<const char*, records_per_line> values = {"124.0000", "-12.5000", "1.5E+02", "0.",
                                                            "1.0000e-3"};
  // As far as the farthest read reaches, no further: the 32-byte loads,
  // or the fifth value field's 16 bytes (widths 2 and 9).
  constexpr std::array<std::size_t, max_wide_node_field> reaches = {64, 66, 96, 96,  96,
                                                                    96, 96, 96, 101, 128};
  std::vector<char> target(4 * wide_line_target_room);
  bool gap_tried = false;
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    EXPECT_EQ(wide_line_bytes(width), reaches[width - 1]) << "width " << width;
    const std::string line = line_of(width, nodes, values);
    const std::string expected = written_exactly(line, width, 0);
    const std::size_t bytes = wide_line_bytes(width);
    for (const char* end : {"\n", "\r\n"}) {
      std::string source = line + end;
      ASSERT_LE(source.size(), bytes) << "width " << width;
      source.resize(bytes, '7');
      const std::string what = "width " + std::to_string(width) + ", line end " +
                               ::testing::PrintToString(std::string(end));
      const auto expect_taken = [&](std::span<const char> in, const std::string& where) {
        const WideLines done = write_wide_lines(in, width, 0, target);
        EXPECT_EQ(done.lines, 1U) << what << where;
        EXPECT_EQ(done.read, line.size() + std::strlen(end)) << what << where;
        EXPECT_EQ(std::string(target.data(), done.written), expected) << what << where;
      };
      const std::vector<char> heap(source.begin(), source.end());  // a block of just these
      expect_taken(heap, ", in a heap block");
      EXPECT_EQ(write_wide_lines(std::span(heap).first(bytes - 1), width, 0, target).lines, 0U)
          << what;
      const BytesBeforeAGap gap(bytes);
      if (!gap.bytes().empty()) {
        gap_tried = true;
        std::memcpy(gap.bytes().data(), source.data(), bytes);
        expect_taken(gap.bytes(), ", before a gap");
      }
    }
  }
#if !defined(_WIN32)
  EXPECT_TRUE(gap_tried);
#else
  static_cast<void>(gap_tried);  // no protected page to end a block at here
#endif
}

// A sink that takes whole lines the way the converter's does, counting the
// records the line way wrote.
struct CountingSink {
  NetSink net;
  std::size_t by_lines = 0;

  void operator()(const Record& record) { net(record); }
  bool takes_lines(int node_width) const { return net.takes_lines(node_width); }
  std::size_t lines(std::span<const char> source, int node_width) {
    const std::uint64_t before = net.records;
    const std::size_t taken = net.lines(source, node_width);
    by_lines += static_cast<std::size_t>(net.records - before);
    return taken;
  }
};

// A block through read_records three ways: with the converter's sink (the
// line way where it takes the lines, every other line record by record), with
// a sink of records alone (the portable way, as on a processor without
// AVX2), and line by line the exact way with every value written from its
// double: the same bytes, for every output width. Returns how many records
// the line way wrote (at output width 6).
std::size_t expect_block_as_exact(const std::string& bytes, int node_width,
                                  const std::string& what) {
  std::size_t by_lines = 0;
  for (const int output_width : output_widths) {
    const RecordFormat format = make_record_format(output_width);
    const auto run = [&](auto&& sink) {
      testing::TempSource file(bytes);
      std::vector<char> block(min_reader_capacity);
      LineReader reader = make_line_reader(file.get(), block);
      read_records(reader, node_width, RecordValues::for_writing, sink);
      Line after;
      const bool more = read_line(reader, after);
      return more ? std::string(after.data, after.size) : std::string("(end)");
    };
    OutputCapture by_line_capture;
    CountingSink sink{NetSink{&by_line_capture.out(), format}};
    const std::string next_by_lines = run(sink);
    if (output_width == 6) {
      by_lines = sink.by_lines;
    }
    if (!takes_net_lines(format, node_width)) {
      EXPECT_EQ(sink.by_lines, 0U) << what;
    }
    OutputCapture record_capture;
    const std::string next_by_records =
        run([&](const Record& record) { write_net_record(record_capture.out(), format, record); });

    testing::TempSource file(bytes);
    std::vector<char> block(min_reader_capacity);
    LineReader reader = make_line_reader(file.get(), block);
    OutputCapture exact_capture;
    Line line;
    std::array<Record, records_per_line> records{};
    std::string next_exactly = "(end)";
    while (read_line(reader, line)) {
      if (!is_record_line(line)) {
        next_exactly = std::string(line.data, line.size);
        break;
      }
      const std::size_t count = cut_record_line(line, node_width, records);
      for (std::size_t i = 0; i < count; ++i) {
        write_net_record(exact_capture.out(), format, records[i].value, records[i].node);
      }
    }
    const std::string exact = exact_capture.bytes();
    EXPECT_EQ(by_line_capture.bytes(), exact) << what << ", output width " << output_width;
    EXPECT_EQ(record_capture.bytes(), exact) << what << ", output width " << output_width;
    EXPECT_EQ(next_by_lines, next_exactly) << what;
    EXPECT_EQ(next_by_records, next_exactly) << what;
  }
  return by_lines;
}

// Blocks of common lines through read_records: the line way is taken for
// every line that has the bytes past it in view, and lines broken by a
// Ctrl-Z, a NUL, a CR or a line feed, lines cut short or made longer, and
// the file's last lines go the other ways, all writing what the exact way
// writes.
TEST_F(WideKernel, ReadRecordsTakesItWhole) {
  std::mt19937_64 random(5);
  for (int node_width = 1; node_width <= static_cast<int>(max_wide_node_field); ++node_width) {
    const auto width = static_cast<std::size_t>(node_width);
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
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
    // All but the last few lines the line way (the last lack the bytes past
    // them that it looks at).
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
      for (int round = 0; round < 3; ++round) {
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

// A line piece of 2047 characters, a line of exactly the common line's
// columns after it, and blocks edges: the line way never takes part of a
// piece and reads the same lines as the record way.
TEST_F(WideKernel, LongLinesAndBlockEdges) {
  const std::string& line = common_line;
  for (const std::size_t long_size : {2046U, 2047U, 2048U, 2047U + 90U, 4094U}) {
    std::string long_line = "       9" + std::string(long_size - 8, ' ');
    for (std::size_t i = 8; i + line.size() <= long_size; i += 2 * line.size()) {
      long_line.replace(i, line.size(), line);  // a common line's bytes inside a long one
    }
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
      bytes += line + "\n";
    }
    bytes += long_line + "\n";
    for (int i = 0; i < 80; ++i) {
      bytes += line + "\r\n";
    }
    bytes += "ZEIT\n";
    expect_block_as_exact(bytes, 8, "a line of " + std::to_string(long_size));
  }
}

// The formats the line way does not write (left-aligned, node column wider
// than 8) and the node field widths beyond it go record by record.
TEST(NetLines, TakenFormatsAndWidths) {
  const bool available = wide_record_lines_available();
  for (const int output_width : {0, 1, 6, 8}) {
    EXPECT_EQ(takes_net_lines(make_record_format(output_width), 8), available) << output_width;
  }
  for (const int output_width : {-1, -8, 9, 10, 100}) {
    EXPECT_FALSE(takes_net_lines(make_record_format(output_width), 8)) << output_width;
  }
  EXPECT_EQ(takes_net_lines(make_record_format(6), 1), available);
  EXPECT_EQ(takes_net_lines(make_record_format(6), 10), available);
  EXPECT_FALSE(takes_net_lines(make_record_format(6), 0));
  EXPECT_FALSE(takes_net_lines(make_record_format(6), 11));
  EXPECT_FALSE(takes_net_lines(make_record_format(6), -3));
}

// The numbers kernel on line (five records, line end end) against the record
// ways: where it takes the line, every node is the one cut_record_line cuts
// and every value the same double, bit for bit (and so the one
// read_common_record_line gives where it takes the line too), and it passes
// over the line and its line end. The bytes past the line end are fill.
// Returns whether it took the line.
bool expect_numbers_as_today(const std::string& line, const std::string& end,
                             std::size_t node_width) {
  std::string source = line + end;
  source.resize(std::max(source.size(), wide_line_bytes(node_width)), '7');
  std::array<std::int64_t, records_per_line> nodes{};
  std::array<double, records_per_line> values{};
  const NumberLines done = read_wide_number_lines(source, node_width, nodes, values);
  const std::string where = '"' + line + '"';
  if (done.lines == 0) {
    EXPECT_EQ(done.read, 0U) << where;
    return false;
  }
  EXPECT_EQ(done.lines, 1U) << where;
  EXPECT_EQ(done.read, line.size() + end.size()) << where;
  const std::string with_end = line + "\n";
  std::array<Record, records_per_line> records{};
  EXPECT_EQ(cut_record_line(Line(with_end.data(), with_end.size()), static_cast<int>(node_width),
                            records),
            records_per_line)
      << where;
  for (std::size_t k = 0; k < records_per_line; ++k) {
    EXPECT_EQ(nodes[k], records[k].node) << where << " record " << k;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(values[k]),
              std::bit_cast<std::uint64_t>(records[k].value))
        << where << " record " << k;
  }
  std::string padded = line + end;
  padded.resize(padded.size() + 2, '7');
  std::array<std::int64_t, records_per_line> quick_nodes{};
  std::array<double, records_per_line> quick_values{};
  DoubleShapes shapes;
  if (read_common_record_line(padded.data(), node_width, common_record_line_size(node_width),
                              quick_nodes, quick_values, shapes) != 0) {
    EXPECT_EQ(nodes, quick_nodes) << where;
    for (std::size_t k = 0; k < records_per_line; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(values[k]),
                std::bit_cast<std::uint64_t>(quick_values[k]))
          << where << " record " << k;
    }
  }
  return true;
}

// A line of five records of node width width: three times in four all of
// the common form but one, else each field in any arrangement.
std::string mostly_common_line(std::mt19937_64& random, std::size_t width) {
  const bool one_in_question = random() % 4 != 0;
  const std::size_t in_question = random() % records_per_line;
  std::string line;
  for (std::size_t k = 0; k < records_per_line; ++k) {
    const bool common = one_in_question && k != in_question;
    line +=
        common ? node_field(random, width).replace(width - 1, 1, "3") : node_field(random, width);
    line += common ? common_value_field(random) : value_field(random);
  }
  return line;
}

// Random lines of every node width the numbers kernel takes, the fields in
// every arrangement, LF or CR LF: whatever it takes it reads as the record
// ways do, and it takes many lines.
TEST_F(WideKernel, ReadsNumbersAsTheRecordWaysDoSweep) {
  std::mt19937_64 random(23);
  for (std::size_t width = 1; width <= max_wide_node_column; ++width) {
    std::size_t taken = 0;
    constexpr int lines = 4'000;
    for (int i = 0; i < lines; ++i) {
      const std::string line = mostly_common_line(random, width);
      taken += expect_numbers_as_today(line, random() % 2 == 0 ? "\n" : "\r\n", width) ? 1 : 0;
    }
    EXPECT_GT(taken, lines / 5) << "width " << width;
  }
}

// The limits of the numbers kernel, each a line of the common form with one
// field changed: taken or declined as said, and read as the record ways do.
TEST_F(WideKernel, ReadsNumbersAtTheirLimits) {
  struct Case {
    const char* value;
    bool taken;
  };
  const std::array<Case, 14> cases = {{
      {"12345678", true},    // eight digits
      {"123456789", false},  // nine
      {"1.2345678", true},   // eight after a point
      {".12345678", true},   // eight, no whole part
      {"1.E22", true},       // 10^22
      {"1.E23", false},      // beyond
      {"1.0E-22", false},    // 10^-23
      {"1.E-22", true},      // 10^-22
      {"-0.", true},         // negative zero
      {"+12.5e+1", true},    // plus signs, small letter
      {"1234567E-", false},  // no exponent digit
      {"99999999E9", true},  // the most, a power of 9
      {"-1.E-9", true},      // one exponent digit
      {"12.34E+05", true},   // two
  }};
  for (const Case& c : cases) {
    for (std::size_t width : {1U, 6U, 8U}) {
      const std::string line =
          line_of(width, {"1", "2", "3", "4", "5"}, {"1.5", "2.5", c.value, "3.5", "4.5"});
      EXPECT_EQ(expect_numbers_as_today(line, "\n", width), c.taken)
          << c.value << " width " << width;
    }
  }
}

// Many lines at once: as many as the spans hold, every one read as the
// record ways read it one by one; the run ends at a line declined, at the
// end of the bytes in view, and the common record lines read with and
// without the kernel agree.
TEST_F(WideKernel, ReadsRunsOfNumberLines) {
  std::mt19937_64 random(29);
  for (std::size_t width = 1; width <= max_wide_node_column; ++width) {
    std::string source;
    std::vector<std::size_t> starts;
    for (int i = 0; i < 40; ++i) {
      starts.push_back(source.size());
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        line += std::string(width - 1, ' ') + static_cast<char>('1' + random() % 9);
        line += common_value_field(random);
      }
      source += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    starts.push_back(source.size());
    source += "POTE\n";
    source.resize(source.size() + wide_line_bytes(width), ' ');
    std::vector<std::int64_t> nodes(std::size_t{50} * records_per_line);
    std::vector<double> values(std::size_t{50} * records_per_line);
    // Room for 7 records: one line.
    NumberLines done = read_wide_number_lines(source, width, std::span(nodes).first(7), values);
    EXPECT_EQ(done.lines, 1U);
    EXPECT_EQ(done.read, starts[1]);
    done = read_wide_number_lines(source, width, nodes, values);
    EXPECT_EQ(done.lines, 40U) << "width " << width;
    EXPECT_EQ(done.read, starts[40]);
    // Short of view for the last lines: the kernel stops at the first line
    // without wide_line_bytes in view (the caller reads it the portable way).
    const std::size_t in_view = starts[38] + 10;
    done = read_wide_number_lines(std::span(source).first(in_view), width, nodes, values);
    ASSERT_GT(done.lines, 0U);
    ASSERT_LE(done.lines, 38U);
    EXPECT_EQ(done.read, starts[done.lines]);
    EXPECT_LE(starts[done.lines - 1] + wide_line_bytes(width), in_view);
    EXPECT_GT(starts[done.lines] + wide_line_bytes(width), in_view) << "width " << width;
    for (const bool wide : {false, true}) {
      std::vector<std::int64_t> run_nodes(std::size_t{50} * records_per_line);
      std::vector<double> run_values(std::size_t{50} * records_per_line);
      DoubleShapes shapes;
      const NumberLines run =
          read_common_record_lines(source, width, run_nodes, run_values, shapes, wide);
      EXPECT_EQ(run.lines, 40U) << "width " << width << " wide " << wide;
      EXPECT_EQ(run.read, starts[40]);
      for (std::size_t i = 0; i < run.lines; ++i) {
        const std::string with_end = source.substr(starts[i], starts[i + 1] - starts[i]);
        std::array<Record, records_per_line> records{};
        ASSERT_EQ(cut_record_line(Line(with_end.data(), with_end.size()), static_cast<int>(width),
                                  records),
                  records_per_line);
        for (std::size_t k = 0; k < records_per_line; ++k) {
          EXPECT_EQ(run_nodes[i * records_per_line + k], records[k].node);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(run_values[i * records_per_line + k]),
                    std::bit_cast<std::uint64_t>(records[k].value));
        }
      }
    }
  }
}

// The ranges of lines as the exact way finds them: the records cut by
// cut_record_line, the smallest and largest node and value double.
struct ExactRanges {
  std::int64_t node_min = std::numeric_limits<std::int64_t>::max();
  std::int64_t node_max = std::numeric_limits<std::int64_t>::min();
  double value_min = std::numeric_limits<double>::infinity();
  double value_max = -std::numeric_limits<double>::infinity();
};

void add_exact_line(ExactRanges& ranges, const std::string& line, std::size_t node_width) {
  const std::string with_end = line + "\n";
  std::array<Record, records_per_line> records{};
  ASSERT_EQ(cut_record_line(Line(with_end.data(), with_end.size()), static_cast<int>(node_width),
                            records),
            records_per_line)
      << line;
  for (const Record& record : records) {
    ranges.node_min = std::min(ranges.node_min, record.node);
    ranges.node_max = std::max(ranges.node_max, record.node);
    ranges.value_min = std::min(ranges.value_min, record.value);
    ranges.value_max = std::max(ranges.value_max, record.value);
  }
}

// The kernel's ranges against the exact ones: the same nodes, and the keys'
// doubles equal to the smallest and largest doubles, bit for bit but for the
// sign of a zero (which the listing writes the same).
void expect_same_ranges(const WideRanges& ranges, const ExactRanges& exact,
                        const std::string& where) {
  EXPECT_EQ(ranges.node_min, exact.node_min) << where;
  EXPECT_EQ(ranges.node_max, exact.node_max) << where;
  const double low = range_key_value(ranges.key_min);
  const double high = range_key_value(ranges.key_max);
  EXPECT_EQ(low, exact.value_min) << where;
  EXPECT_EQ(high, exact.value_max) << where;
  if (low != 0.0) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(low), std::bit_cast<std::uint64_t>(exact.value_min))
        << where;
  }
  if (high != 0.0) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(high), std::bit_cast<std::uint64_t>(exact.value_max))
        << where;
  }
}

// The ranges kernel on one line (line end end, fill after it): where it
// takes the line, its ranges are the exact way's, and it passes over the
// line and its line end; every line the converter's line way takes it takes
// too. Returns whether it took the line.
bool expect_ranges_as_today(const std::string& line, const std::string& end,
                            std::size_t node_width) {
  std::string source = line + end;
  source.resize(std::max(source.size(), wide_line_bytes(node_width)), '7');
  WideRanges ranges;
  const NumberLines done = read_wide_range_lines(source, node_width, 1, ranges);
  std::vector<char> target(wide_line_target_room);
  const bool written = write_wide_lines(source, node_width, 8, target).lines == 1;
  const std::string where = '"' + line + '"';
  if (done.lines == 0) {
    EXPECT_EQ(done.read, 0U) << where;
    EXPECT_FALSE(written) << where;
    return false;
  }
  EXPECT_EQ(done.lines, 1U) << where;
  EXPECT_EQ(done.read, line.size() + end.size()) << where;
  ExactRanges exact;
  add_exact_line(exact, line, node_width);
  expect_same_ranges(ranges, exact, where);
  return true;
}

// Random lines of every node width the ranges kernel takes, the fields in
// every arrangement, LF or CR LF: whatever it takes has the ranges the exact
// way finds, and it takes many lines.
TEST_F(WideKernel, ReadsRangesAsTheExactWayDoesSweep) {
  std::mt19937_64 random(31);
  for (std::size_t width = 1; width <= max_wide_node_column; ++width) {
    std::size_t taken = 0;
    constexpr int lines = 4'000;
    for (int i = 0; i < lines; ++i) {
      const std::string line = mostly_common_line(random, width);
      taken += expect_ranges_as_today(line, random() % 2 == 0 ? "\n" : "\r\n", width) ? 1 : 0;
    }
    EXPECT_GT(taken, lines / 8) << "width " << width;
  }
}

// The limits of the ranges kernel, each a line of the common form with one
// field changed: taken or declined as said, and the ranges the exact way's.
TEST_F(WideKernel, ReadsRangesAtTheirLimits) {
  struct Case {
    const char* value;
    bool taken;
  };
  const std::array<Case, 22> cases = {{
      {"9999999.99", true},   // seven whole digits
      {"-9999999.9", true},   // negative too (the line way declines it)
      {"10000000.", false},   // 10^7
      {"1.E6", true},         // 10^6
      {"1.E7", false},        // 10^7
      {"-1.E7", false},       // -10^7
      {"1.E-6", true},        // a millionth
      {"-1.E-6", true},       // the least negative
      {"1.E-7", false},       // below it
      {"0.0000005", false},   // a seventh decimal
      {"0.0000010", true},    // a seventh decimal of 0
      {"1234567E-6", true},   // seven digits, six decimals
      {"1234567E-7", false},  // a seventh decimal
      {"100000E-11", true},   // the lowest exponent
      {"0.E-12", false},      // beyond it
      {".000001E12", true},   // the highest exponent
      {"0.E13", false},       // beyond it
      {"0.E30", false},       // a zero, but an exponent beyond the table
      {"-0.", true},          // negative zero
      {"-0.0000000", true},   // negative zero, seven decimals
      {"+12.5e+1", true},     // plus signs, small letter
      {"1234567E-", false},   // no exponent digit
  }};
  for (const Case& c : cases) {
    for (const std::size_t width : {1U, 6U, 8U}) {
      const std::string line =
          line_of(width, {"1", "2", "3", "4", "5"}, {"1.5", "2.5", c.value, "3.5", "4.5"});
      EXPECT_EQ(expect_ranges_as_today(line, "\n", width), c.taken)
          << c.value << " width " << width;
      // The value alone, so that it is the smallest and the largest.
      const std::string alone =
          line_of(width, {"7", "7", "7", "7", "7"}, {c.value, c.value, c.value, c.value, c.value});
      EXPECT_EQ(expect_ranges_as_today(alone, "\r\n", width), c.taken)
          << c.value << " alone, width " << width;
    }
  }
}

// Runs of lines: as many as asked for, folded into the ranges held before,
// up to a line declined or the end of the bytes in view.
TEST_F(WideKernel, ReadsRangesOfRuns) {
  std::mt19937_64 random(37);
  for (std::size_t width = 1; width <= max_wide_node_column; ++width) {
    std::string source;
    std::vector<std::size_t> starts;
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
      starts.push_back(source.size());
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        std::string node = std::to_string(1 + random() % 99'999'999);
        node.erase(0, node.size() > width ? node.size() - width : 0);
        node[0] = static_cast<char>('1' + random() % 9);  // no leading 0
        line += std::string(width - node.size(), ' ') + node + common_value_field(random);
      }
      lines.push_back(line);
      source += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    starts.push_back(source.size());
    source += "POTE\n";
    source.resize(source.size() + wide_line_bytes(width), ' ');
    const std::string where = "width " + std::to_string(width);
    // The ranges held before count: a node and a value beyond every line's.
    WideRanges ranges;
    ranges.node_min = 0;
    ranges.key_max = 2'000'000'000;
    NumberLines done = read_wide_range_lines(source, width, 7, ranges);
    EXPECT_EQ(done.lines, 7U) << where;
    EXPECT_EQ(done.read, starts[7]) << where;
    ExactRanges exact;
    for (std::size_t i = 0; i < 7; ++i) {
      add_exact_line(exact, lines[i], width);
    }
    EXPECT_EQ(ranges.node_min, 0) << where;
    EXPECT_EQ(ranges.node_max, exact.node_max) << where;
    EXPECT_EQ(ranges.key_max, 2'000'000'000) << where;
    EXPECT_EQ(range_key_value(ranges.key_min), exact.value_min) << where;
    ranges = WideRanges{};
    done = read_wide_range_lines(source, width, 100, ranges);
    EXPECT_EQ(done.lines, 40U) << where;
    EXPECT_EQ(done.read, starts[40]) << where;
    for (std::size_t i = 7; i < 40; ++i) {
      add_exact_line(exact, lines[i], width);
    }
    expect_same_ranges(ranges, exact, where);
    // Short of view for the last lines: it stops at the first line without
    // wide_line_bytes in view.
    const std::size_t in_view = starts[38] + 10;
    ranges = WideRanges{};
    done = read_wide_range_lines(std::span(source).first(in_view), width, 100, ranges);
    ASSERT_GT(done.lines, 0U);
    EXPECT_EQ(done.read, starts[done.lines]);
    EXPECT_LE(starts[done.lines - 1] + wide_line_bytes(width), in_view);
    EXPECT_GT(starts[done.lines] + wide_line_bytes(width), in_view) << where;
  }
}

// Two lines read in one go: the first, when the usual way takes it, gives
// the layout the second is checked against. Whichever way takes the second,
// its ranges are the exact way's, and it is taken exactly when it is taken
// alone.
void expect_after_line_as_today(const std::string& first, const std::string& second,
                                std::size_t node_width) {
  const std::string where = '"' + first + "\" then \"" + second + '"';
  const bool first_alone = expect_ranges_as_today(first, "\r\n", node_width);
  const bool second_alone = expect_ranges_as_today(second, "\n", node_width);
  std::string source = first + "\r\n" + second + "\n";
  source.resize(std::max(source.size(), first.size() + 2 + wide_line_bytes(node_width)), '7');
  WideRanges ranges;
  const NumberLines done = read_wide_range_lines(source, node_width, 2, ranges);
  if (!first_alone) {
    EXPECT_EQ(done.lines, 0U) << where;
    return;
  }
  ASSERT_EQ(done.lines, second_alone ? 2U : 1U) << where;
  EXPECT_EQ(done.read, second_alone ? first.size() + second.size() + 3 : first.size() + 2) << where;
  ExactRanges exact;
  add_exact_line(exact, first, node_width);
  if (second_alone) {
    add_exact_line(exact, second, node_width);
  }
  expect_same_ranges(ranges, exact, where);
}

// The line of these nodes and values after first, with each node in turn
// one the node fields do not take as such (a node 0, a leading 0, also in
// the field's first column, a blank after a digit, a sign, no digit at all)
// or one of eight digits.
void expect_odd_nodes_after_line_as_today(const std::string& first, std::size_t width,
                                          const std::array<const char*, records_per_line>& nodes,
                                          const std::array<const char*, records_per_line>& values) {
  const std::string leading_zero_first = "0" + std::string(width - 1, '7');
  for (const char* node :
       {"0", "10", "07", "1 2", "-5", "98765432", leading_zero_first.c_str(), ""}) {
    if (std::strlen(node) > width) {
      continue;
    }
    for (std::size_t k = 0; k < records_per_line; ++k) {
      std::array<const char*, records_per_line> changed = nodes;
      changed[k] = node;
      expect_after_line_as_today(first, line_of(width, changed, values), width);
    }
  }
}

// The quick way's limits: a line of a fixed-point layout, then one of the
// same layout with one field changed, in each place of the line.
TEST_F(WideKernel, ReadsRangesAfterALayout) {
  struct Case {
    const char* value;
    bool taken;  // alone, the usual way
  };
  const std::array<Case, 25> cases = {{
      {"  124.0000", true},   // the layout's own
      {" -999.9999", true},   // negative
      {"   -0.0000", true},   // negative zero
      {" 9999.9999", true},   // the first of the eight lanes
      {"99999.9999", true},   // a digit before them: the usual way
      {"-9999.9999", true},   // a minus there
      {"  +12.5000", true},   // a plus: the usual way
      {"     .5000", true},   // no whole digit
      {"    -.5000", true},   // nor with a minus
      {"   12.5E+1", true},   // a letter: the usual way
      {"  12.50000", true},   // the point moved: the usual way
      {"  12.5000 ", false},  // a blank last
      {"  1 2.5000", false},  // a blank between digits
      {" 1-24.0000", false},  // a minus after a digit
      {"-  12.0000", false},  // a blank after the minus
      {"  --1.0000", false},  // two of them
      {"  124.000a", false},  // not a digit
      {"  124,0000", false},  // no point
      {"  12.4.000", false},  // two points
      {" 1.24.0000", false},  // two points, the layout's too
      {"  124.00-0", false},  // a minus among the decimals
      {"  124. 000", false},  // a blank among them
      {"1234567.89", true},   // a point elsewhere
      {"  124.0000", true},   // (again, after the others)
      {"0000000000", true},   // no point: the usual way
  }};
  const std::array<const char*, records_per_line> short_nodes = {"1", "2", "3", "4", "5"};
  const std::array<const char*, records_per_line> long_nodes = {"1", "22", "333", "4444", "5555"};
  const std::array<const char*, records_per_line> layout = {
      "  124.0000", "  -12.5000", "    0.0000", " -999.1250", "   99.0001"};
  for (const std::size_t width : {1U, 4U, 6U, 8U}) {
    const auto& nodes = width < 4 ? short_nodes : long_nodes;
    const std::string first = line_of(width, nodes, layout);
    for (const Case& c : cases) {
      for (std::size_t k = 0; k < records_per_line; ++k) {
        std::array<const char*, records_per_line> values = layout;
        values[k] = c.value;
        const std::string second = line_of(width, nodes, values);
        EXPECT_EQ(expect_ranges_as_today(second, "\n", width), c.taken) << second;
        expect_after_line_as_today(first, second, width);
      }
      expect_after_line_as_today(
          line_of(width, nodes,
                  {"    1.0000", "    1.0000", "    1.0000", "    1.0000", "    1.0000"}),
          line_of(width, nodes, {c.value, c.value, c.value, c.value, c.value}), width);
    }
    expect_odd_nodes_after_line_as_today(first, width, nodes, layout);
    if (width >= 2) {
      std::array<const char*, records_per_line> trailing = nodes;
      trailing[2] = "3 ";
      expect_after_line_as_today(first, line_of(width, trailing, layout), width);
    }
  }
  // Layouts of every point column, kept for columns 3 to 8 alone: the
  // second line's values of its layout, the largest and smallest it holds
  // (the first two, the layout's, with no digit before the eight lanes).
  const std::array<std::array<const char*, 5>, 10> layouts = {{
      {".123456789", "-.12345678", ".999999999", "-.0000000", ".100000000"},
      {"1.23456789", "-1.2345678", "9.99999999", "-0.0000000", "1.00000000"},
      {" 2.1234560", "-1.1234560", "99.9999990", "-0.0000010", " 1.0000000"},
      {" 23.123456", "-12.123456", "999.999999", "-0.000001", "  1.000000"},
      {" 234.12345", "-123.1234", "9999.99999", "-0.00001", "   1.00000"},
      {" 2345.1234", "-1234.1234", "99999.9999", "-0.0001", "    1.0000"},
      {" 23456.123", "-12345.123", "999999.999", "-0.001", "     1.000"},
      {" 234567.12", "-123456.12", "9999999.99", "-9999999.9", "      1.00"},
      {" 2345678.1", "-1234567.1", "99999999.9", "-9999999.9", "       1.0"},
      {"       12.", "      -12.", "99999999.", "-9999999.", "        1."},
  }};
  for (const auto& values : layouts) {
    for (const std::size_t width : {2U, 7U}) {
      const auto& nodes = width < 4 ? short_nodes : long_nodes;
      const std::string first =
          line_of(width, nodes, {values[0], values[1], values[0], values[1], values[0]});
      for (const char* value : std::span(values).first(4)) {
        for (std::size_t k = 0; k < records_per_line; ++k) {
          std::array<const char*, records_per_line> changed = {values[0], values[1], values[0],
                                                               values[1], values[0]};
          changed[k] = value;
          expect_after_line_as_today(first, line_of(width, nodes, changed), width);
        }
        expect_after_line_as_today(
            line_of(width, nodes, {values[4], values[4], values[4], values[4], values[4]}),
            line_of(width, nodes, {value, value, value, value, value}), width);
      }
    }
  }
}

// The same for lines of exponent form: a line with every letter in one
// column, then one field changed.
TEST_F(WideKernel, ReadsRangesAfterAnExponentLayout) {
  const std::array<const char*, 47> values = {
      "1234.5E+05", "1234.5E+04", "999.99E+04", ".12345E+02", "   -.E+02",  "-999.9E+04",
      "1.2345E+02", "-1.234E+02", "-1.234E-02", "1.2345E-02", "1.2345E-03", "1.2340E-03",
      "9.9999E+05", "9.9999E+06", "9.9999E+07", "0.0000E+00", "-0.000E+00", " 12.34E+01",
      "123.45E+01", "1234.5E+00", "12345.E+00", "123456E+00", "1.2345e+02", "1.2345E 02",
      "1.2345E+2 ", "+1.234E+02", "1.2345D+02", "-.1234E+02", " -.123E+02", "1.2.34E+02",
      "-1-234E+02", " 1.234E+02", "1 .234E+02", "1.2345E-0 ", "    .E+02",  "    1.E+02",
      "   -1.E+02", "1.2345E+99", "1.2345E-99", "-9.999E+06", "1.-234E+02", "1.23-4E+02",
      " 1234.E+02", "    12E+02", "1.2345E+-2", "1.2345EE02", "1.2345E+0-"};
  // Each layout's two values, and a third for a line of that value alone.
  const std::array<std::array<const char*, 3>, 5> layouts = {{
      {"1.2345E+02", "-1.234E-02", "1.0000E-01"},
      {"1.23456E+1", "-1.2345E-1", "1.00000E-1"},
      {"1.23456E01", "-1.2345E01", "1.00000E00"},
      {"12.34567E1", "-1.23456E1", "1.000000E0"},
      {"1234567E-6", "-123456E+0", "1.00000E-1"},
  }};
  const std::array<const char*, records_per_line> short_nodes = {"1", "2", "3", "4", "5"};
  const std::array<const char*, records_per_line> long_nodes = {"1", "22", "333", "4444", "5555"};
  for (const auto& layout : layouts) {
    const std::array<const char*, records_per_line> first_values = {layout[0], layout[1], layout[0],
                                                                    layout[1], layout[0]};
    std::vector<const char*> seconds(values.begin(), values.end());
    seconds.insert(seconds.end(), {layout[0], layout[1]});
    seconds.insert(seconds.end(), {"1.23456E-2", "9.99999E+6", "1.00000E07", "1.20000E-1",
                                   "1.234567E5", "0.000001E0", "1.234567E9", "-9.999999E6",
                                   "9.999999E6", "1.000000E7"});  // the largest key, and 10^13
    for (const std::size_t width : {1U, 5U, 8U}) {
      const auto& nodes = width < 4 ? short_nodes : long_nodes;
      const std::string first = line_of(width, nodes, first_values);
      const std::string quiet =
          line_of(width, nodes, {layout[2], layout[2], layout[2], layout[2], layout[2]});
      for (const char* value : seconds) {
        for (std::size_t k = 0; k < records_per_line; ++k) {
          std::array<const char*, records_per_line> changed = first_values;
          changed[k] = value;
          expect_after_line_as_today(first, line_of(width, nodes, changed), width);
        }
        // The value alone after a line of another value, so that it is the
        // smallest or the largest.
        expect_after_line_as_today(
            quiet, line_of(width, nodes, {value, value, value, value, value}), width);
      }
      expect_odd_nodes_after_line_as_today(first, width, nodes, first_values);
    }
  }
}

// Runs of lines of one form each, read one line a call with the layouts
// kept from call to call (and once kept for another node width): the same
// ranges as the exact way's, every line taken.
TEST_F(WideKernel, KeepsLayoutsFromCallToCall) {
  std::mt19937_64 random(41);
  WideRangeLayouts layouts;
  for (std::size_t width = 1; width <= max_wide_node_column; ++width) {
    std::string source;
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
      const bool fixed = (i / 20) % 2 == 0;
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        std::array<char, 32> text{};
        const double value = static_cast<double>(random() % 20'000'000) / 10'000.0 - 1000.0;
        const char* const format = fixed ? "%10.4f" : value < 0 ? "%10.3E" : "%10.4E";
        static_cast<void>(std::snprintf(text.data(), text.size(), format, value));
        const std::string node = std::to_string(
            1 + (static_cast<std::size_t>(i) * records_per_line + k) % (width < 2 ? 9 : 99));
        line += std::string(width - node.size(), ' ') + node + text.data();
      }
      lines.push_back(line);
      source += line + "\r\n";
    }
    source.resize(source.size() + wide_line_bytes(width), ' ');
    WideRanges ranges;
    ExactRanges exact;
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const NumberLines done =
          read_wide_range_lines(std::span(source).subspan(at), width, 1, ranges, layouts);
      ASSERT_EQ(done.lines, 1U) << lines[i];
      at += done.read;
      add_exact_line(exact, lines[i], width);
      expect_same_ranges(ranges, exact, "width " + std::to_string(width) + ", line " + lines[i]);
    }
    EXPECT_EQ(layouts.node_width, width);
  }
}

}  // namespace
}  // namespace rivlok
