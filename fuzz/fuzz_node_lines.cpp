// libFuzzer target for the node-line kernel (transient/node_line_kernel.h):
// record lines made from the fuzzer's bytes, mostly of the common shape with
// bytes of its choosing here and there, are read from every start within the
// first lines, with the view cut where it says:
//   - the kernel reads only lines the plain pass takes when no node is
//     wanted, and stops short of where the plain pass stops only at its
//     batch or view limit; each line it reads ends where its shape says, its
//     five nodes are those the quick node reader reads, and its least and
//     greatest node are theirs;
//   - a run the kernel reads at once holds only lines the plain pass takes,
//     all of one size, and its nodes and their least and greatest are theirs;
//   - the pass over the lines of no wanted node takes the same bytes through
//     the kernel as through the plain pass, for wanted nodes given as a plain
//     test and as a node set asked for ranges (NodeColumns).
// Where the processor lacks AVX2 the kernel is not called, and the pass is
// the plain one either way.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_node_lines &&
//   build/fuzz/fuzz/fuzz_node_lines -max_total_time=60 -max_len=4096
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "text/check.h"
#include "text/quick_fields.h"
#include "transient/node_line_kernel.h"
#include "transient/record_lines.h"
#include "transient/type_steps.h"

static_assert(RIVLOK_CHECKS_ON, "the fuzz build keeps the checks on (RIVLOK_CHECKS)");

namespace {

using namespace rivlok;

// The line of a broken check is told before the abort.
void require(bool condition, int line = __builtin_LINE()) {
  if (!condition) {
    static_cast<void>(std::fprintf(stderr, "fuzz_node_lines.cpp:%d: check failed\n", line));
    std::abort();
  }
}

// The bytes the made lines are built of: digits and blanks most, then those
// that end or bend a line and those at the edges of the digits and of
// printable ASCII.
constexpr std::string_view line_bytes = {"0123456789     \n\r\x1a\0\x7f\x80\xff\t+-.E/:\x1f~", 31};

// One record line of node width width: its nodes' digits, blanks before
// them, from the fuzzer's bytes; the values fixed; then perhaps a byte of
// line_bytes put anywhere, a column too few or too many, and LF or CR LF.
void append_line(FuzzedDataProvider& input, std::size_t width, std::string& bytes) {
  const std::size_t start = bytes.size();
  for (std::size_t k = 0; k < records_per_line; ++k) {
    const std::size_t digits = input.ConsumeIntegralInRange<std::size_t>(0, width);
    bytes.append(width - digits, ' ');
    for (std::size_t d = 0; d < digits; ++d) {
      bytes += static_cast<char>('0' + input.ConsumeIntegralInRange<int>(0, 9));
    }
    bytes += input.ConsumeBool() ? "1.2345E+02" : "-0.0000004";
  }
  const std::size_t size = bytes.size() - start;
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      bytes[start + input.ConsumeIntegralInRange<std::size_t>(0, size - 1)] =
          line_bytes[input.ConsumeIntegralInRange<std::size_t>(0, line_bytes.size() - 1)];
      break;
    case 1:
      bytes.pop_back();
      break;
    case 2:
      bytes += '7';
      break;
    default:
      break;
  }
  bytes += input.ConsumeBool() ? "\n" : "\r\n";
}

// The nodes of the lines the kernel read at the front of ahead against the
// plain pass's and the quick node reader's.
void check_kernel(std::span<const char> ahead, std::size_t width) {
  NodeLines read;
  read_node_lines(ahead, width, read);
  const auto nothing = [](std::int64_t /*node*/) { return false; };
  const std::size_t plain =
      lines_without_wanted_nodes_plainly(ahead, static_cast<int>(width), nothing);
  require(read.lines <= node_lines_batch);
  const std::size_t bytes_read = read.lines == 0 ? 0 : read.ends[read.lines - 1];
  require(bytes_read <= plain);
  require(bytes_read == plain || read.lines == node_lines_batch ||
          ahead.size() - bytes_read < node_line_view);
  const std::size_t stride = width + quick_value_field;
  const std::size_t size = records_per_line * stride;
  std::size_t line_start = 0;
  std::int64_t least = INT64_MAX;
  std::int64_t greatest = INT64_MIN;
  for (std::size_t line = 0; line < read.lines; ++line) {
    require(line_start + node_line_view <= ahead.size());
    const std::size_t line_end = line_end_at(ahead.data() + line_start + size);
    require(line_end != 0 && read.ends[line] == line_start + size + line_end);
    for (std::size_t k = 0; k < records_per_line; ++k) {
      std::int64_t node = -1;
      std::uint64_t chars = 0;
      require(read_node_field_quickly<RecordValues::for_ranges>(
          ahead.data() + line_start + k * stride, width, node, chars));
      require(read.nodes[line * records_per_line + k] == node);
      least = std::min(least, node);
      greatest = std::max(greatest, node);
    }
    line_start = read.ends[line];
  }
  require(read.lines == 0 || (read.least == least && read.greatest == greatest));
}

// The run the kernel read at the front of ahead at once, if it did, against
// the plain pass and the quick node reader: lines the plain pass takes, all
// of one size, their nodes, and their least and greatest node.
void check_range(std::span<const char> ahead, std::size_t width) {
  NodeRange range;
  read_node_range(ahead, width, range);
  if (range.lines == 0) {
    return;
  }
  const auto nothing = [](std::int64_t /*node*/) { return false; };
  const std::size_t stride = width + quick_value_field;
  const std::size_t size = records_per_line * stride;
  require(range.lines % 4 == 0 && range.lines <= node_lines_batch);
  require(range.lines * range.line_size + node_range_view <= ahead.size());
  require(range.lines * range.line_size <=
          lines_without_wanted_nodes_plainly(ahead, static_cast<int>(width), nothing));
  std::int64_t least = INT64_MAX;
  std::int64_t greatest = INT64_MIN;
  for (std::size_t line = 0; line < range.lines; ++line) {
    const char* const text = ahead.data() + line * range.line_size;
    require(size + line_end_at(text + size) == range.line_size);
    for (std::size_t k = 0; k < records_per_line; ++k) {
      std::int64_t node = -1;
      std::uint64_t chars = 0;
      require(
          read_node_field_quickly<RecordValues::for_ranges>(text + k * stride, width, node, chars));
      require((k == 0 ? range.first[line] : range.later[4 * line + k - 1]) == node);
      least = std::min(least, node);
      greatest = std::max(greatest, node);
    }
  }
  require(range.least == least && range.greatest == greatest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t width = input.ConsumeIntegralInRange<std::size_t>(1, max_quick_integer_field);
  // Wanted: the nodes divisible by every (none where it is 0), up to a bound.
  const auto every = input.ConsumeIntegralInRange<std::int64_t>(0, 5000);
  const auto bound = input.ConsumeIntegralInRange<std::int64_t>(0, 20000);
  const auto wanted = [every, bound](std::int64_t node) {
    return every != 0 && node <= bound && node % every == 0;
  };
  std::vector<std::int64_t> listed;
  for (std::int64_t node = 0; every != 0 && node <= bound; node += every) {
    listed.push_back(node);
  }
  const NodeColumns columns(listed);
  const auto cut = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  std::string bytes;
  while (input.remaining_bytes() != 0) {
    append_line(input, width, bytes);
  }
  bytes += "FLUS\r\n";
  const std::size_t view_size = std::min(bytes.size(), cut == 0 ? bytes.size() : cut);
  const std::span<const char> view(bytes.data(), view_size);
  // Every start within the first two lines' bytes, and so within lines too.
  const std::size_t starts = std::min(view.size(), 2 * (records_per_line * (width + 10) + 2));
  for (std::size_t start = 0; start < starts; ++start) {
    const std::span<const char> ahead = view.subspan(start);
    if (node_lines_available()) {
      check_kernel(ahead, width);
      check_range(ahead, width);
    }
    const auto node_width = static_cast<int>(width);
    const std::size_t plain = lines_without_wanted_nodes_plainly(ahead, node_width, wanted);
    require(lines_without_wanted_nodes(ahead, node_width, wanted) == plain);
    require(lines_without_wanted_nodes(ahead, node_width, columns) == plain);
    require(lines_without_wanted_nodes_plainly(ahead, node_width, columns) == plain);
  }
  return 0;
}
