/*
 * Prepares what a walk over the steps needs: a copy of each label that outlives the source's line,
 * and a sorted node table with an optional bit set for quick membership tests.
 */
#include "transient/type_steps.h"

#include <cstring>

namespace rivlok {

TypeStep make_type_step(std::uint64_t ordinal, const TimeStep& step, LabelStore& store) {
  TypeStep made;
  made.ordinal = ordinal;
  made.kind = step.kind;
  std::size_t size = content_size(step.label);
  if (size != 0 && step.label.data[size - 1] == '\n') {
    --size;
  }
  // A piece holds at most max_line_piece characters.
  std::memcpy(store.data(), step.label.data, size);
  made.label = store.data();
  made.label_size = size;
  made.has_time = step.kind == TimeStepKind::zeit && read_label_time(step.label, made.time);
  return made;
}

NodeColumns::NodeColumns(const std::vector<std::int64_t>& nodes) {
  sorted_.reserve(nodes.size());
  for (std::size_t column = 0; column < nodes.size(); ++column) {
    sorted_.emplace_back(nodes[column], column);
  }
  std::sort(sorted_.begin(), sorted_.end());
  // With no nodes the bounds stay 0 and -1, so for_each_column and has turn every node away.
  if (!sorted_.empty()) {
    lowest_ = sorted_.front().first;
    highest_ = sorted_.back().first;
    // The span as unsigned: highest_ - lowest_ may not fit a signed integer.
    const std::uint64_t span =
        static_cast<std::uint64_t>(highest_) - static_cast<std::uint64_t>(lowest_);
    // Nodes 100 and 170 span 70, so two words are taken and 170 sets bit 6 of the second. A wider
    // span leaves bits_ empty, and has searches sorted_ instead.
    if (span < max_node_bits) {
      bits_.assign(span / 64 + 1, 0);
      for (const auto& entry : sorted_) {
        const std::uint64_t at =
            static_cast<std::uint64_t>(entry.first) - static_cast<std::uint64_t>(lowest_);
        bits_[at / 64] |= std::uint64_t{1} << (at % 64);
      }
    }
  }
}

}  // namespace rivlok
