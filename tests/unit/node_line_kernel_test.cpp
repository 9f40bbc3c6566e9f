#include "transient/node_line_kernel.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "text/quick_fields.h"
#include "transient/record_lines.h"
#include "transient/type_steps.h"

namespace rivlok {
namespace {

// A node field of width columns: mostly right-aligned digits, sometimes a
// leading zero, a sign, blanks after the digits or nothing but blanks.
std::string node_field(std::mt19937_64& random, std::size_t width, std::int64_t node) {
  std::string digits = std::to_string(node % 100000000);
  if (digits.size() > width) {
    digits = digits.substr(digits.size() - width);
  }
  std::string field = std::string(width - digits.size(), ' ') + digits;
  switch (random() % 40) {
    case 0:
      field[0] = '0';
      break;
    case 1:
      field[0] = '-';
      break;
    case 2:
      field[width - 1] = ' ';
      break;
    case 3:
      field.assign(width, ' ');
      break;
    default:
      break;
  }
  return field;
}

// Bytes that end or bend a line, that no quick reader takes, and those at
// the edges of the digits and of printable ASCII.
constexpr std::string_view odd_bytes = {"\0\n\r\x1a\x7f\x80\xff\t+-0 Ex\x1f\x7e/:9", 19};

// A block of record lines of node width width: mostly of the common shape,
// nodes in order or not, repeated or not, LF or CR LF, some lines a column
// short or long, some bytes made odd; the line after the block last.
std::string odd_block(std::mt19937_64& random, std::size_t width, std::size_t lines) {
  std::string bytes;
  std::int64_t node = static_cast<std::int64_t>(random() % 1000);
  const bool in_order = random() % 2 == 0;
  for (std::size_t line = 0; line < lines; ++line) {
    std::string text;
    for (std::size_t k = 0; k < records_per_line; ++k) {
      const std::int64_t this_node = in_order ? node++ : static_cast<std::int64_t>(random() % 3000);
      text += node_field(random, width, this_node);
      text += random() % 2 == 0 ? " 1.2345E+02" + std::string() : "-0.0000004 ";
      text.pop_back();  // ten columns
    }
    switch (random() % 25) {
      case 0:
        text.pop_back();
        break;
      case 1:
        text += '7';
        break;
      case 2:
      case 3:
        text[random() % text.size()] = odd_bytes[random() % odd_bytes.size()];
        break;
      default:
        break;
    }
    bytes += text;
    bytes += random() % 3 == 0 ? "\n" : "\r\n";
  }
  bytes += "FLUS\r\n";
  return bytes;
}

// The nodes a set of wanted nodes holds, as a plain test and as NodeColumns.
struct WantedEvery {
  std::int64_t every;
  bool operator()(std::int64_t node) const { return every != 0 && node % every == 0; }
};

// Where the processor has AVX2, the kernel takes just the lines the plain
// way takes, at every start, with views cut short anywhere, for wanted nodes
// given as a plain test and as a node set with ranges (NodeColumns); where it
// has not, both are the plain way.
TEST(NodeLineKernel, TakesWhatThePlainWayTakes) {
  std::mt19937_64 random(271);
  std::size_t taken_total = 0;
  for (std::size_t width = 1; width <= max_quick_integer_field; ++width) {
    for (int round = 0; round < 6; ++round) {
      const std::string bytes = odd_block(random, width, 120);
      const auto node_width = static_cast<int>(width);
      const WantedEvery wanted{static_cast<std::int64_t>(random() % 4 == 0 ? 0 : random() % 400)};
      std::vector<std::int64_t> listed;
      for (std::int64_t node = 0; node < 3000; ++node) {
        if (wanted(node)) {
          listed.push_back(node);
        }
      }
      const NodeColumns columns(listed);
      for (std::size_t start = 0; start < bytes.size(); start += 1 + random() % 40) {
        const std::size_t view = std::min(bytes.size() - start, std::size_t{1} + random() % 2600);
        const std::span<const char> ahead(bytes.data() + start, view);
        const std::size_t plain = lines_without_wanted_nodes_plainly(ahead, node_width, wanted);
        EXPECT_EQ(lines_without_wanted_nodes(ahead, node_width, wanted), plain)
            << "width " << width << " start " << start << " view " << view;
        EXPECT_EQ(lines_without_wanted_nodes(ahead, node_width, columns), plain)
            << "width " << width << " start " << start << " view " << view;
        taken_total += plain;
      }
    }
  }
  EXPECT_GT(taken_total, 0U);
}

// The kernel's nodes are those the quick node reader reads, its range theirs,
// and it stops where the plain way stops when nothing is wanted (or at its
// batch or view limit first).
TEST(NodeLineKernel, ReadsTheNodesOfTheQuickReader) {
  if (!node_lines_available()) {
    GTEST_SKIP() << "no AVX2 on this processor: the plain way alone";
  }
  std::mt19937_64 random(828);
  const auto nothing = [](std::int64_t /*node*/) { return false; };
  std::size_t lines_total = 0;
  for (std::size_t width = 1; width <= max_quick_integer_field; ++width) {
    const std::size_t stride = width + quick_value_field;
    for (int round = 0; round < 6; ++round) {
      const std::string bytes = odd_block(random, width, 80);
      for (std::size_t start = 0; start < bytes.size(); start += 1 + random() % 50) {
        // Views cut anywhere, often a few lines long.
        const std::size_t view = std::min(bytes.size() - start, std::size_t{1} + random() % 500);
        const std::span<const char> ahead(bytes.data() + start, view);
        NodeLines read;
        read_node_lines(ahead, width, read);
        const std::size_t plain =
            lines_without_wanted_nodes_plainly(ahead, static_cast<int>(width), nothing);
        const std::size_t bytes_read = read.lines == 0 ? 0 : read.ends[read.lines - 1];
        const std::string what = "width " + std::to_string(width) + " at " + std::to_string(start);
        ASSERT_LE(bytes_read, plain) << what;
        if (bytes_read < plain) {  // stopped by its limits alone
          EXPECT_TRUE(read.lines == node_lines_batch || view - bytes_read < node_line_view) << what;
        }
        std::size_t line_start = 0;
        std::int64_t least = INT64_MAX;
        std::int64_t greatest = INT64_MIN;
        for (std::size_t line = 0; line < read.lines; ++line) {
          EXPECT_LE(line_start + node_line_view, ahead.size()) << what;  // all in view
          for (std::size_t k = 0; k < records_per_line; ++k) {
            std::int64_t node = -1;
            std::uint64_t chars = 0;
            ASSERT_TRUE(read_node_field_quickly<RecordValues::for_ranges>(
                ahead.data() + line_start + k * stride, width, node, chars))
                << what;
            EXPECT_EQ(read.nodes[line * records_per_line + k], node) << what;
            least = std::min(least, node);
            greatest = std::max(greatest, node);
          }
          line_start = read.ends[line];
        }
        if (read.lines != 0) {
          EXPECT_EQ(read.least, least) << what;
          EXPECT_EQ(read.greatest, greatest) << what;
        }
        lines_total += read.lines;
      }
    }
  }
  EXPECT_GT(lines_total, 0U);
}

// Lines of one size, as most blocks hold them: the run way reads them many
// at a time. One byte made odd at each column of the first line or of the
// 32nd (a table of the bytes that bend a node field or a line), and the run
// way either declines or reads only lines that the plain way takes, with
// their nodes and range; the pass takes what the plain way takes either way.
// Good lines it reads; from within a line, it declines or reads what is
// there as the plain way does.
TEST(NodeLineKernel, RunsOfLinesOfOneSize) {
  if (!node_lines_available()) {
    GTEST_SKIP() << "no AVX2 on this processor: the plain way alone";
  }
  const auto nothing = [](std::int64_t /*node*/) { return false; };
  constexpr std::size_t bytes_none_odd = SIZE_MAX;
  std::size_t runs = 0;
  for (std::size_t width = 1; width <= max_quick_integer_field; ++width) {
    const std::size_t stride = width + quick_value_field;
    for (const std::string_view line_end : {std::string_view("\n"), std::string_view("\r\n")}) {
      std::string good;
      std::int64_t node = width == 1 ? 0 : 3;
      std::int64_t top = 1;  // the greatest node of width digits
      for (std::size_t digit = 0; digit < width; ++digit) {
        top *= 10;
      }
      --top;
      for (std::size_t line = 0; line < 50; ++line) {
        for (std::size_t k = 0; k < records_per_line; ++k) {
          const std::string digits = std::to_string(node);
          good += std::string(width - digits.size(), ' ') + digits +
                  (k % 2 == 0 ? "1.2345E+02" : "-0.0000004");
          node = node == top ? 0 : node + 1;
        }
        good += line_end;
      }
      good += "FLUS\r\n";
      const std::size_t size = records_per_line * stride + line_end.size();
      // The columns of the first line and of the last a run of 32 lines
      // holds, and the odd bytes at each; at the end, none.
      std::vector<std::size_t> columns_made_odd;
      for (std::size_t at = 0; at < size; ++at) {
        columns_made_odd.push_back(at);
        columns_made_odd.push_back(31 * size + at);
      }
      columns_made_odd.push_back(bytes_none_odd);
      for (const std::size_t at : columns_made_odd) {
        for (const char odd : std::string_view("\0\n\r\x1a\x7f\x80\t+-0 E/:", 14)) {
          std::string bytes = good;
          if (at != bytes_none_odd) {
            bytes[at] = odd;
          }
          for (const std::size_t start : {std::size_t{0}, size + 1}) {
            const std::span<const char> ahead(bytes.data() + start, bytes.size() - start);
            const std::string what = "width " + std::to_string(width) + " line end " +
                                     std::to_string(line_end.size()) + " byte " +
                                     std::to_string(at) + " from " + std::to_string(start);
            NodeRange range;
            read_node_range(ahead, width, range);
            const std::size_t plain =
                lines_without_wanted_nodes_plainly(ahead, static_cast<int>(width), nothing);
            if (range.lines != 0) {
              ++runs;
              ASSERT_EQ(range.lines % 4, 0U) << what;
              ASSERT_LE(range.lines, node_lines_batch) << what;
              EXPECT_EQ(range.line_size, size) << what;
              ASSERT_LE(range.lines * range.line_size, plain) << what;
              EXPECT_LE(range.lines * range.line_size + node_range_view, ahead.size()) << what;
              std::int64_t least = INT64_MAX;
              std::int64_t greatest = INT64_MIN;
              for (std::size_t line = 0; line < range.lines; ++line) {
                for (std::size_t k = 0; k < records_per_line; ++k) {
                  std::int64_t read = -1;
                  std::uint64_t chars = 0;
                  ASSERT_TRUE(read_node_field_quickly<RecordValues::for_ranges>(
                      ahead.data() + line * size + k * stride, width, read, chars))
                      << what;
                  EXPECT_EQ(k == 0 ? range.first[line] : range.later[4 * line + k - 1], read)
                      << what;
                  least = std::min(least, read);
                  greatest = std::max(greatest, read);
                }
              }
              EXPECT_EQ(range.least, least) << what;
              EXPECT_EQ(range.greatest, greatest) << what;
            } else if (start == 0 && at == bytes_none_odd) {
              ADD_FAILURE() << "a run of good lines declined: " << what;
            }
            for (const std::vector<std::int64_t>& listed :
                 std::vector<std::vector<std::int64_t>>{{}, {5, top}}) {
              const NodeColumns columns(listed);
              EXPECT_EQ(lines_without_wanted_nodes(ahead, static_cast<int>(width), columns),
                        lines_without_wanted_nodes_plainly(ahead, static_cast<int>(width), columns))
                  << what;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 0U);
}

// Eight-digit nodes at the top of the range, and a run whose every line
// holds a wanted node only at its last record.
TEST(NodeLineKernel, Edges) {
  const std::string line =
      "999999991.2345E+0299999998-0.0000004       01.2345E+02"
      "       11.2345E+02123456781.2345E+02\r\n";
  ASSERT_EQ(line.size(), 92U);
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    bytes += line;
  }
  bytes += "FLUS\r\n";
  const std::span<const char> ahead(bytes.data(), bytes.size());
  for (const std::vector<std::int64_t>& listed :
       std::vector<std::vector<std::int64_t>>{{}, {12345678}, {99999999}, {2, 5}, {0}}) {
    const NodeColumns columns(listed);
    EXPECT_EQ(lines_without_wanted_nodes(ahead, 8, columns),
              lines_without_wanted_nodes_plainly(ahead, 8, columns));
  }
  EXPECT_EQ(lines_without_wanted_nodes(ahead, 8, NodeColumns({3})), 40 * line.size());
  EXPECT_EQ(lines_without_wanted_nodes(ahead, 8, NodeColumns({12345678})), 0U);
}

}  // namespace
}  // namespace rivlok
