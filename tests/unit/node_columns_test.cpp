#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "transient/type_steps.h"

namespace rivlok {
namespace {

// has(node) is true exactly where for_each_column names a column: with the
// bit set (nodes close together) and with the search (nodes far apart).
TEST(NodeColumns, HasExactlyTheNodesWithColumns) {
  constexpr std::int64_t far = std::int64_t{1} << 20;
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  const std::vector<std::vector<std::int64_t>> node_lists = {
      {},
      {5},
      {1, 2000, 4000, 20000, 2000},
      {0, 63, 64, 65, 127, 128},
      {10, 10 + far - 1},  // the widest bit set
      {10, 10 + far},      // one more: the search
      {least, -1, 0, most},
  };
  for (const auto& nodes : node_lists) {
    const NodeColumns columns(nodes);
    std::vector<std::int64_t> probes = {least, least + 1, -2, -1, 0, 1, most - 1, most};
    for (const std::int64_t node : nodes) {
      for (const std::int64_t step : {-1, 0, 1}) {
        if ((step < 0 && node != least) || (step > 0 && node != most) || step == 0) {
          probes.push_back(node + step);
        }
      }
    }
    for (const std::int64_t node : probes) {
      std::size_t named = 0;
      columns.for_each_column(node, [&named](std::size_t /*column*/) { ++named; });
      EXPECT_EQ(columns.has(node), named != 0) << node << " of " << nodes.size() << " nodes";
      EXPECT_EQ(columns(node), columns.has(node));
      EXPECT_EQ(columns.any_within(node, node), columns.has(node));
    }
    // any_within(low, high): some node from low to high has a column.
    for (const std::int64_t low : probes) {
      for (const std::int64_t high : probes) {
        const bool some = std::any_of(nodes.begin(), nodes.end(), [&](std::int64_t node) {
          return node >= low && node <= high;
        });
        EXPECT_EQ(columns.any_within(low, high), some) << low << " to " << high;
      }
    }
  }
}

}  // namespace
}  // namespace rivlok
