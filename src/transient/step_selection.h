// Which time steps a run takes, as given by --steps: ordinals from 1 in file
// order, e.g. "1,5,10-20".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rivlok {

// The ordinals first to last, both included.
struct StepRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

inline constexpr std::size_t max_step_ranges = 256;

// A fixed number of ranges, so that reading a list allocates nothing.
struct StepSelection {
  std::array<StepRange, max_step_ranges> ranges{};
  std::size_t count = 0;  // 0: every step
};

// False when the list is not a comma-separated list of ordinals (from 1) and
// ranges first-last with first <= last, or holds too many ranges.
bool read_step_selection(std::string_view list, StepSelection& selection);

bool is_selected(const StepSelection& selection, std::uint64_t ordinal);

// The highest ordinal at which a single step or a range begins (0 for every
// step): a file with fewer steps than that lacks a step the list names.
std::uint64_t first_steps_needed(const StepSelection& selection);

}  // namespace rivlok
