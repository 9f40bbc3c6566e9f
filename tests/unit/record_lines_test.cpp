#include "transient/record_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/fixed_format.h"
#include "temp_source.h"

namespace rivlok {
namespace {

using testing::TempSource;

// All records of a block, read once with read_records (whole lines at once
// where they have the common shape) and once line by line the exact way.
struct BothWays {
  std::vector<Record> quick;
  std::vector<Record> for_writing;  // read_records for a writer, doubles left out
  std::vector<Record> for_ranges;   // read_records for ordering, doubles left out
  std::vector<Record> exact;
  std::string quick_next;  // the line after the block, as each way leaves it
  std::string exact_next;
};

std::string next_line(LineReader& reader) {
  Line line;
  return read_line(reader, line) ? std::string(line.data, line.size) : "<end>";
}

// fill: what the block buffer holds before the first read; the bytes after
// those read must never count.
BothWays read_both_ways(const std::string& bytes, int width, char fill = '\0') {
  BothWays result;
  {
    TempSource file(bytes);
    std::vector<char> block(min_reader_capacity, fill);
    LineReader reader = make_line_reader(file.get(), block);
    read_records(reader, width, RecordValues::with_double,
                 [&](const Record& r) { result.quick.push_back(r); });
    result.quick_next = next_line(reader);
  }
  {
    TempSource file(bytes);
    std::vector<char> block(min_reader_capacity, fill);
    LineReader reader = make_line_reader(file.get(), block);
    read_records(reader, width, RecordValues::for_writing,
                 [&](const Record& r) { result.for_writing.push_back(r); });
    EXPECT_EQ(next_line(reader), result.quick_next);
  }
  {
    TempSource file(bytes);
    std::vector<char> block(min_reader_capacity, fill);
    LineReader reader = make_line_reader(file.get(), block);
    read_records(reader, width, RecordValues::for_ranges,
                 [&](const Record& r) { result.for_ranges.push_back(r); });
    EXPECT_EQ(next_line(reader), result.quick_next);
  }
  TempSource file(bytes);
  std::vector<char> block(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), block);
  Line line;
  std::array<Record, records_per_line> records{};
  while (read_line(reader, line)) {
    if (!is_record_line(line)) {
      unread_line(reader, line);
      break;
    }
    const std::size_t count = cut_record_line(line, width, records);
    result.exact.insert(result.exact.end(), records.begin(),
                        records.begin() + static_cast<std::ptrdiff_t>(count));
  }
  result.exact_next = next_line(reader);
  return result;
}

// Record by record: the same node, the same double bit for bit, and where the
// quick way knows the rounding, the rounding the formatter gives that double.
// Returns how many records the quick way rounded itself.
std::size_t expect_same_records(const BothWays& both, const std::string& what) {
  EXPECT_EQ(both.quick_next, both.exact_next) << what;
  EXPECT_EQ(both.quick.size(), both.exact.size()) << what;
  EXPECT_EQ(both.for_writing.size(), both.quick.size()) << what;
  EXPECT_EQ(both.for_ranges.size(), both.quick.size()) << what;
  std::size_t rounded = 0;
  for (std::size_t i = 0; i < std::min(both.quick.size(), both.exact.size()); ++i) {
    const Record& quick = both.quick[i];
    const Record& exact = both.exact[i];
    EXPECT_EQ(quick.node, exact.node) << what << " record " << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(quick.value), std::bit_cast<std::uint64_t>(exact.value))
        << what << " record " << i << ": " << quick.value << " " << exact.value;
    if (i < both.for_writing.size()) {
      // The same records without the doubles of those whose rounding is known.
      // (The rounding as digits where they give it.)
      Record without_double = quick;
      Record read = both.for_writing[i];
      if (read.state == ValueState::digits) {
        EXPECT_EQ(quick.state, ValueState::rounded) << what << " record " << i;
        read.rounded.magnitude = magnitude_of(read.digits);
        read.state = ValueState::rounded;
        read.digits = MillionthsDigits{};
      }
      if (quick.state == ValueState::rounded) {
        without_double.value = 0.0;
      }
      EXPECT_EQ(node_number(read), quick.node) << what << " record " << i;
      read.node = quick.node;
      EXPECT_EQ(read, without_double) << what << " record " << i;
    }
    if (i < both.for_ranges.size()) {
      // The same records with their node numbers but not their texts,
      // without the doubles of those whose rounding is known; never as digits.
      Record without_double = quick;
      if (quick.state == ValueState::rounded) {
        without_double.value = 0.0;
        without_double.node_chars = 0;
      }
      EXPECT_EQ(both.for_ranges[i], without_double) << what << " record " << i;
    }
    if (quick.state == ValueState::rounded) {
      ++rounded;
      Millionths expected;
      EXPECT_TRUE(to_millionths(exact.value, expected)) << what << " record " << i;
      EXPECT_EQ(quick.rounded, expected) << what << " record " << i << ": " << exact.value;
    }
  }
  return rounded;
}

std::string field_text(std::mt19937_64& random, std::size_t width, bool node) {
  std::array<char, 64> text{};
  if (node) {
    static_cast<void>(std::snprintf(text.data(), text.size(), "%*llu", static_cast<int>(width),
                                    static_cast<unsigned long long>(random() % 100'000'000)));
  } else {
    const std::array<const char*, 5> formats = {"%10.4f", "%10.3E", "%10.4E", "%10.7f", "%10.1f"};
    const double value =
        static_cast<double>(static_cast<std::int64_t>(random() % 2'000'000) - 1'000'000) /
        static_cast<double>(std::uint64_t{1} << (random() % 24));
    static_cast<void>(
        std::snprintf(text.data(), text.size(), formats[random() % formats.size()], value));
  }
  std::string field(text.data());
  field.resize(width, ' ');  // a longer text is cut at the field's end
  // Now and then a character the quick readers decline, or a NUL (in value
  // fields only, so that the block goes on).
  if (!node && random() % 20 == 0) {
    const std::string odd = std::string("\t\0\n\r+.E -x5", 11);
    field[random() % width] = odd[random() % odd.size()];
  }
  return field;
}

// A block of 400 random record lines with node fields of width columns,
// mostly full lines of the common shape, some shorter or longer, with CR LF
// or LF, then the next block's type line.
std::string random_block(std::mt19937_64& random, int width) {
  std::string bytes;
  for (int line = 0; line < 400; ++line) {
    const std::size_t records = random() % 8 == 0 ? random() % 5 : 5;
    for (std::size_t k = 0; k < records; ++k) {
      bytes += field_text(random, static_cast<std::size_t>(std::max(width, 1)), true)
                   .substr(0, static_cast<std::size_t>(width));
      bytes += field_text(random, 10, false);
    }
    if (random() % 30 == 0) {
      bytes += "  7";  // beyond the fifth record: ignored
    }
    bytes += random() % 2 == 0 ? "\r\n" : "\n";
  }
  bytes += "FLUS\r\n     1       1.0\r\n";
  return bytes;
}

// Blocks of random record lines of every node width, mostly full lines of
// the common shape, some shorter or longer, with CR LF or LF, some fields
// that the quick readers decline, NUL bytes and line feeds inside lines;
// through a small block buffer so that lines cross refills.
TEST(RecordLines, QuickAndExactAgreeRecordByRecord) {
  std::mt19937_64 random(31);
  for (int width = 0; width <= 10; ++width) {
    for (int round = 0; round < 3; ++round) {
      const std::string bytes = random_block(random, width);
      const std::string what = "width " + std::to_string(width) + " round " + std::to_string(round);
      const std::size_t rounded = expect_same_records(read_both_ways(bytes, width), what);
      if (width >= 1 && width <= 8) {
        EXPECT_GT(rounded, 0U) << what;  // the quick way was taken
      }
    }
  }
}

// Lines at the edges of the quick way: the line end right after the fifth
// value field or one character away, a NUL or a line feed inside, the last
// line of the file without a line end, a piece boundary.
TEST(RecordLines, QuickWayEdges) {
  const std::string full =
      "       11.8315E+02       2-2.408E+02       3  123.4567       4 1.6549566"
      "       5-0.0000004";
  ASSERT_EQ(full.size(), 90U);
  struct Case {
    const char* name;
    std::string bytes;
    int width;
  };
  std::string with_nul = full;
  with_nul[40] = '\0';
  std::string with_line_feed = full;
  with_line_feed[40] = '\n';
  std::string with_cr = full;
  with_cr[40] = '\r';
  const std::vector<Case> cases = {
      {"CR LF", full + "\r\n" + full + "\r\nPOTE\r\n", 8},
      {"LF", full + "\n" + full + "\nPOTE\n", 8},
      {"last line without a line end", full + "\n" + full, 8},
      {"last line with LF only", full + "\n" + full + "\n", 8},
      {"one character more", full + "7\r\n" + full + "\r\n", 8},
      {"one character less", full.substr(0, 89) + "\r\n" + full + "\r\n", 8},
      {"CR without LF at the end", full + "\r" + full + "\r\n", 8},
      {"NUL inside", with_nul + "\r\n" + full + "\r\n", 8},
      {"NUL after the fifth field", full + std::string(1, '\0') + "7\r\n" + full + "\r\n", 8},
      {"line feed inside", with_line_feed + "\r\n" + full + "\r\n", 8},
      {"CR inside", with_cr + "\r\n" + full + "\r\n", 8},
      {"width 7", full + "\r\n", 7},
      {"width 9", full + "\r\n", 9},
      {"a long line before", std::string(3000, '1') + "\n" + full + "\r\n", 8},
  };
  for (const auto& c : cases) {
    expect_same_records(read_both_ways(c.bytes, c.width), c.name);
  }
  // A CR as the file's last byte, and line feeds in the buffer after it.
  expect_same_records(read_both_ways(full + "\n" + full + "\r", 8, '\n'), "CR at the end");
  // The common line is taken the quick way, records and all; a line with
  // one field that the quick readers decline goes the exact way as a whole.
  const BothWays quick = read_both_ways(full + "\r\n", 8);
  ASSERT_EQ(quick.quick.size(), 5U);
  for (const Record& r : quick.quick) {
    EXPECT_EQ(r.state, ValueState::rounded) << r.node;
  }
  EXPECT_EQ(quick.quick[0].rounded, (Millionths{183'150'000, false}));
  EXPECT_EQ(quick.quick[3].rounded, (Millionths{1'654'957, false}));
  EXPECT_EQ(quick.quick[4].rounded, (Millionths{0, true}));
  std::string with_tie = full;
  with_tie.replace(62, 10, " 1.6549565");
  const BothWays tie = read_both_ways(with_tie + "\r\n", 8);
  ASSERT_EQ(tie.quick.size(), 5U);
  for (const Record& r : tie.quick) {
    EXPECT_EQ(r.state, ValueState::double_only) << r.node;  // 1.6549565: its 17 digits decide
  }
}

// Lines of no wanted node taken whole: the records of the wanted nodes, in
// order, and the line after the block are those of reading every record.
struct WantedRecords {
  std::vector<std::pair<std::int64_t, std::uint64_t>> records;  // node, value bits
  std::string next;
  std::size_t lines_taken = 0;
};

bool is_wanted(std::int64_t node) { return node % 7 == 0; }

template <bool take_lines>
struct WantedSink {
  WantedRecords* result;
  int width;

  void operator()(const Record& r) const {
    if (is_wanted(r.node)) {
      result->records.emplace_back(r.node, std::bit_cast<std::uint64_t>(r.value));
    }
  }
  [[nodiscard]] bool takes_lines(int node_width) const { return take_lines && node_width == width; }
  std::size_t lines(std::span<const char> bytes, int node_width) const {
    const std::size_t taken = lines_without_wanted_nodes(bytes, node_width, is_wanted);
    result->lines_taken += static_cast<std::size_t>(
        std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken), '\n'));
    return taken;
  }
};

template <bool take_lines>
WantedRecords read_wanted(const std::string& bytes, int width) {
  WantedRecords result;
  TempSource file(bytes);
  std::vector<char> block(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), block);
  read_records(reader, width, RecordValues::with_double, WantedSink<take_lines>{&result, width});
  result.next = next_line(reader);
  return result;
}

void expect_same_wanted(const std::string& bytes, int width, const std::string& what) {
  const WantedRecords every = read_wanted<false>(bytes, width);
  const WantedRecords taking = read_wanted<true>(bytes, width);
  EXPECT_EQ(taking.records, every.records) << what;
  EXPECT_EQ(taking.next, every.next) << what;
}

TEST(RecordLines, LinesWithoutWantedNodesAreTakenWhole) {
  std::mt19937_64 random(47);
  std::size_t taken = 0;
  for (int width = 0; width <= 10; ++width) {
    const std::string bytes = random_block(random, width);
    expect_same_wanted(bytes, width, "width " + std::to_string(width));
    taken += read_wanted<true>(bytes, width).lines_taken;
  }
  EXPECT_GT(taken, 0U);
}

TEST(RecordLines, LinesWithoutWantedNodesEdges) {
  const std::string full =
      "       11.8315E+02       2-2.408E+02       3  123.4567       4 1.6549566"
      "       5-0.0000004";
  const std::string wanted = full.substr(0, 7) + "7" + full.substr(8);
  std::string control = full;
  control[30] = '\x1a';  // Ctrl-Z: the end of the readable content
  std::string high_byte = full;
  high_byte[75] = static_cast<char>(0xE9);
  std::string tab = full;
  tab[12] = '\t';
  std::string del = full;
  del[50] = '\x7f';
  std::string signed_node = full;
  signed_node[24] = '+';  // "+2": a number, but not the quick reader's
  struct Case {
    std::string bytes;
    int width;
    std::size_t taken;  // of the first 2048 bytes
  };
  const std::vector<Case> cases = {
      {full + "\r\n" + full + "\r\nPOTE\r\n", 8, std::size_t{2} * 92},
      {full + "\n" + full + "\nPOTE\n", 8, std::size_t{2} * 91},
      {full + "\n" + full, 8, 91},          // the last line has no line end
      {full + "\n" + full + "\n", 8, 91},   // nor two bytes past its line end
      {full + "\r" + full + "\r\n", 8, 0},  // a CR alone is no line end
      {full + "7\r\n", 8, 0},               // one column more
      {wanted + "\r\n" + full + "\r\n", 8, 0},
      {full + "\r\n" + wanted + "\r\n" + full + "\r\n", 8, 92},
      {control + "\r\n\r\n", 8, 0},
      {high_byte + "\r\n\r\n", 8, 0},
      {tab + "\r\n\r\n", 8, 0},
      {del + "\r\n\r\n", 8, 0},
      {signed_node + "\r\n\r\n", 8, 0},
      {full + "\r\n\r\n", 7, 0},  // the columns of width 7 are others
      {full + "\r\n\r\n", 9, 0},  // beyond the quick node reader
      {full + "\r\n\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    const std::span<const char> bytes(c.bytes.data(), std::min<std::size_t>(c.bytes.size(), 2048));
    EXPECT_EQ(lines_without_wanted_nodes(bytes, c.width, is_wanted), c.taken) << c.bytes;
    expect_same_wanted(c.bytes, c.width, c.bytes);
  }
}

}  // namespace
}  // namespace rivlok
