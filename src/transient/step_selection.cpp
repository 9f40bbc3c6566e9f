/*
 * Turns the text of a step list into ranges and answers queries on them. Ranges stay in list
 * order, neither sorted nor merged, so "10-20,5" is accepted and the queries go through them one
 * by one.
 */
#include "transient/step_selection.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace rivlok {

namespace {

// The whole text must be digits: from_chars stops at the x of "5x", short of the end, and reports
// a number beyond 64 bits through ec.
bool read_ordinal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return false;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value != 0;
}

}  // namespace

bool read_step_selection(std::string_view list, StepSelection& selection) {
  selection.count = 0;
  if (list.empty()) {
    return false;
  }
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::size_t dash = item.find('-');
    StepRange range;
    if (!read_ordinal(item.substr(0, dash), range.first)) {
      return false;
    }
    range.last = range.first;
    // Only the first dash splits the item, so "1-5-9" leaves "5-9" as the end, which read_ordinal
    // refuses.
    if (dash != std::string_view::npos &&
        (!read_ordinal(item.substr(dash + 1), range.last) || range.last < range.first)) {
      return false;
    }
    if (selection.count == max_step_ranges) {
      return false;
    }
    selection.ranges[selection.count++] = range;
    if (comma == std::string_view::npos) {
      return true;
    }
    // After a trailing comma the list is empty, and the next turn refuses its empty item.
    list.remove_prefix(comma + 1);
  }
}

bool is_selected(const StepSelection& selection, std::uint64_t ordinal) {
  if (selection.count == 0) {
    return true;
  }
  return std::any_of(selection.ranges.begin(),
                     selection.ranges.begin() + static_cast<std::ptrdiff_t>(selection.count),
                     [&](const StepRange& r) { return ordinal >= r.first && ordinal <= r.last; });
}

// "1,5,10-20" gives 10, not 20: a range may run past the last step.
std::uint64_t first_steps_needed(const StepSelection& selection) {
  std::uint64_t needed = 0;
  for (std::size_t i = 0; i < selection.count; ++i) {
    needed = std::max(needed, selection.ranges[i].first);
  }
  return needed;
}

}  // namespace rivlok
