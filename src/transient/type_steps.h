// One data type over the time steps of a transient result file, in one pass:
// every time step in file order, and in each the block the converter finds
// for the type (the first line of the step that begins with the type's first
// four characters) with its records. rivlok-series and the Python module
// read with it, so that a step's records are the ones rivlok converts for
// that step.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "text/line_reader.h"
#include "text/record.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"

namespace rivlok {

// A time step that holds the type, as the walk reports it. The label is the
// label line's content without its line feed; it stays valid until the walk
// reports the next step.
struct TypeStep {
  std::uint64_t ordinal = 0;  // 1, 2, ... over every time step in file order
  TimeStepKind kind = TimeStepKind::datum;
  const char* label = "";
  std::size_t label_size = 0;
  bool has_time = false;  // a ZEIT label that holds a number
  double time = 0.0;
};

// Room for one label (a label line is one piece of at most max_line_piece).
using LabelStore = std::array<char, max_line_piece>;

// The label's content without its line feed, copied to store: the label
// line itself is gone once the walk reads on.
TypeStep make_type_step(std::uint64_t ordinal, const TimeStep& step, LabelStore& store);

// Hands a block's records to a walk's visitor, and whole lines too where the
// visitor is a LineSink (record_lines.h).
template <class Visitor>
struct VisitorRecords {
  Visitor& visitor;

  void operator()(const Record& record) const { visitor.record(record); }
  bool takes_lines(int node_width) const requires LineSink<Visitor> {
    return visitor.takes_lines(node_width);
  }
  std::size_t lines(std::span<const char> bytes, int node_width) const requires LineSink<Visitor> {
    return visitor.lines(bytes, node_width);
  }
};

// Walks the source from where read_node_width left it. For each time step
// visitor.wants(ordinal) says whether to look into it; in such a step that
// holds the type, visitor.step(const TypeStep&) is called, then
// visitor.record(const Record&) for each of its records (read with values),
// then visitor.step_end(). A visitor that is a LineSink (record_lines.h) is
// also shown the block's lines and may take whole lines itself, those of no
// record it needs. visitor.between_steps() is called before every
// step. Returns the number of time steps. A visitor may stop the walk by
// throwing.
template <class Visitor>
std::uint64_t walk_type_steps(LineReader& source, int node_width, const char* type,
                              RecordValues values, Visitor& visitor, LabelStore& label) {
  std::uint64_t ordinal = 0;
  TimeStep found;
  while (next_time_step(source, found)) {
    ++ordinal;
    visitor.between_steps();
    if (!visitor.wants(ordinal)) {
      continue;
    }
    const TypeStep step = make_type_step(ordinal, found, label);
    if (!find_data_type(source, type)) {
      continue;
    }
    visitor.step(step);
    read_records(source, node_width, values, VisitorRecords<Visitor>{visitor});
    visitor.step_end();
  }
  return ordinal;
}

// The columns of the nodes asked for, looked up by node number: a node asked
// for twice has two columns.
class NodeColumns {
 public:
  explicit NodeColumns(const std::vector<std::int64_t>& nodes);

  // Calls f(column) for each column of node.
  template <class F>
  void for_each_column(std::int64_t node, F&& f) const {
    if (node < lowest_ || node > highest_) {
      return;
    }
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), node,
                               [](const std::pair<std::int64_t, std::size_t>& entry,
                                  std::int64_t wanted) { return entry.first < wanted; });
    for (; at != sorted_.end() && at->first == node; ++at) {
      f(at->second);
    }
  }

  // Whether node has a column.
  [[nodiscard]] bool has(std::int64_t node) const {
    if (node < lowest_ || node > highest_) {
      return false;
    }
    if (!bits_.empty()) {
      const auto at = static_cast<std::uint64_t>(node - lowest_);
      return ((bits_[at / 64] >> (at % 64)) & 1U) != 0;
    }
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), node,
                                     [](const std::pair<std::int64_t, std::size_t>& entry,
                                        std::int64_t wanted) { return entry.first < wanted; });
    return at != sorted_.end() && at->first == node;
  }

  // The same, as a node set for lines_without_wanted_nodes (record_lines.h).
  [[nodiscard]] bool operator()(std::int64_t node) const { return has(node); }

  // Whether some node from low to high (both included) has a column.
  [[nodiscard]] bool any_within(std::int64_t low, std::int64_t high) const {
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), low,
                                     [](const std::pair<std::int64_t, std::size_t>& entry,
                                        std::int64_t wanted) { return entry.first < wanted; });
    return at != sorted_.end() && at->first <= high;
  }

  [[nodiscard]] std::size_t size() const { return sorted_.size(); }

 private:
  std::vector<std::pair<std::int64_t, std::size_t>> sorted_;  // (node, column), by node
  // One bit a node from lowest_ to highest_ where they lie close enough
  // (at most max_node_bits apart), else empty.
  static constexpr std::uint64_t max_node_bits = std::uint64_t{1} << 20U;
  std::vector<std::uint64_t> bits_;
  std::int64_t lowest_ = 0;
  std::int64_t highest_ = -1;
};

}  // namespace rivlok
