/*
 * Folds a file's steps and blocks one at a time into a running FileSummary. A step updates the
 * counts by kind and the first and last date or time; a block updates the record total and node
 * range and, unless shadowed, its type's count. Types sit in a vector in order of first
 * appearance, found through a hash table of indexes.
 */
#include "info/summary.h"

#include <algorithm>
#include <cstring>

#include "text/check.h"

namespace rivlok {

namespace {

// Twice the type limit, so at least half the slots stay free and the probing in count_type always
// ends.
constexpr std::size_t type_slot_count = 2 * max_summary_types;  // a power of two

std::size_t slot_of(const std::array<char, type_chars>& type, std::size_t size) {
  std::uint64_t key = size;
  for (std::size_t i = 0; i < size; ++i) {
    key = key << 8U | static_cast<unsigned char>(type[i]);
  }
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15U) >> 40U) & (type_slot_count - 1);
}

void count_type(FileSummary& summary, const BlockListing& block) {
  if (summary.type_slots.empty()) {
    summary.type_slots.resize(type_slot_count);
  }
  // Both arrays hold 0 past their types' sizes (listing.h), so that equal
  // types are equal arrays.
  RIVLOK_ASSERT(std::all_of(block.type.begin() + static_cast<std::ptrdiff_t>(block.type_size),
                            block.type.end(), [](char c) { return c == '\0'; }));
  std::size_t i = slot_of(block.type, block.type_size);
  for (; summary.type_slots[i] != 0; i = (i + 1) & (type_slot_count - 1)) {
    TypeCount& known = summary.types[summary.type_slots[i] - 1];
    if (known.type_size == block.type_size && known.type == block.type) {
      ++known.steps;
      return;
    }
  }
  // Checked after the search, so types already known go on counting at the limit.
  if (summary.types.size() == max_summary_types) {
    summary.types_complete = false;
    return;
  }
  summary.types.push_back(TypeCount{block.type, block.type_size, 1});
  // The size after the push is index + 1: the first type stores 1, leaving 0 to mean free.
  summary.type_slots[i] = static_cast<std::uint32_t>(summary.types.size());
}

}  // namespace

DateText date_text(Line label) {
  DateText date;
  std::size_t size = std::min(content_size(label), date_chars);
  // A cut of 9 characters ending in a line feed becomes 8.
  if (size != 0 && label.data[size - 1] == '\n') {
    --size;
  }
  std::memcpy(date.text.data(), label.data, size);
  date.size = size;
  return date;
}

void add_step(FileSummary& summary, const StepListing& step) {
  ++summary.steps;
  if (step.kind == TimeStepKind::datum) {
    ++summary.datum_steps;
    summary.last_date = date_text(step.label);
    if (summary.datum_steps == 1) {
      summary.first_date = summary.last_date;
    }
    return;
  }
  ++summary.zeit_steps;
  if (step.has_time) {
    summary.last_time = step.time;
    // Counts only labels with a number, so an unreadable first label cannot fix first_time at 0.
    if (++summary.times == 1) {
      summary.first_time = step.time;
    }
  }
}

bool add_block(FileSummary& summary, const BlockListing& block) {
  ++summary.blocks;
  if (block.records == 0) {
    return false;
  }
  // The first records set the range; widening the initial 0 to nodes 5 to 9 would give 0 to 9.
  if (summary.records == 0) {
    summary.node_min = block.node_min;
    summary.node_max = block.node_max;
  } else {
    summary.node_min = std::min(summary.node_min, block.node_min);
    summary.node_max = std::max(summary.node_max, block.node_max);
  }
  summary.records += block.records;
  // Shadowed blocks have already added to the records and node range.
  if (block.shadow != Shadow::none) {
    return false;
  }
  count_type(summary, block);
  return true;
}

}  // namespace rivlok
