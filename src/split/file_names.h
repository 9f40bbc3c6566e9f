// The names of the files rivlok-split writes, and which steps it writes.
//
// A pattern holds {n}, {label} or both: {n} becomes the step's ordinal,
// zero-padded to a given number of digits, {label} the step's label with the
// blanks around it taken off and every character that cannot stand in a file
// name on Windows or Linux made '_' (control characters, bytes beyond ASCII,
// / \ : * ? " < > |, and a trailing point or blank, which Windows drops).
//
// With {n} in the pattern, no two steps get the same name: every name is as
// long as the pattern with its labels, so the ordinals stand at the same
// places in two names whose labels are equally long, and differ there. With
// {label} alone, two names are the same file exactly when their labels are
// the same after the replacement, letter case aside (Windows does not tell
// case apart).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/line_reader.h"

namespace rivlok {

struct NamePattern {
  std::string_view text;
  bool has_number = false;  // {n}
  bool has_label = false;   // {label}
};

NamePattern read_name_pattern(std::string_view text);

// The label as it stands in a name (see above); "_" for a label that is
// empty or blank.
std::string label_for_name(Line label);

// The file name for a step.
std::string make_file_name(const NamePattern& pattern, std::uint64_t ordinal, int digits,
                           std::string_view label);

// The number of decimal digits of count (1 for 0).
int decimal_digits(std::uint64_t count);

// The ordinals named by --steps, e.g. "1,5,10-20": a fixed number of ranges.
struct StepRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

inline constexpr std::size_t max_step_ranges = 256;

struct StepSelection {
  std::array<StepRange, max_step_ranges> ranges{};
  std::size_t count = 0;  // 0: every step
};

// False when the list is not a comma-separated list of ordinals (from 1) and
// ranges first-last with first <= last, or holds too many ranges.
bool read_step_selection(std::string_view list, StepSelection& selection);

bool is_selected(const StepSelection& selection, std::uint64_t ordinal);

// The labels that name files so far, for a pattern with {label} alone: the
// first step seen under each label, letter case aside. Fixed size.
struct NameTableSlot {
  std::uint64_t hash = 0;
  std::uint64_t ordinal = 0;  // 0: free
  std::uint32_t size = 0;
  std::array<char, 28> start{};  // the label's first characters, folded
};

inline constexpr std::size_t name_table_slots = std::size_t{1} << 16U;
inline constexpr std::size_t name_table_limit = name_table_slots / 2;

struct NameTable {
  std::array<NameTableSlot, name_table_slots> slots{};
  std::size_t used = 0;
};

enum class NameCheck : std::uint8_t { unique, shared, table_full };

// Records the label for step ordinal; shared (with earlier set to the first
// step that had it) when an earlier step's label gives the same name. Labels
// longer than the slot's text are compared by a 64-bit hash of the whole.
NameCheck record_name(NameTable& table, std::string_view label, std::uint64_t ordinal,
                      std::uint64_t& earlier);

}  // namespace rivlok
