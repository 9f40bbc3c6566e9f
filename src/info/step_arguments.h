// Which time-step argument picks which time step. The converter takes the
// first step whose label matches the argument (as text after DATUM, as a
// number after ZEIT), so for every step there is one natural argument: the
// label's first ten characters for DATUM, the label's number in its shortest
// exact spelling for ZEIT. Where an earlier step also matches that argument,
// the converter can never reach the step with it: it is shadowed.
//
// The earlier labels are kept in a table of fixed size. Once it is full, a
// question it cannot answer is answered by reading the source again from its
// start (when it can be read again), or reported as unknown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "transient/transient_reader.h"

namespace rivlok {

// The longest argument argument_for_step writes: ten label characters, or a
// shortest double spelling (at most 24 characters).
inline constexpr std::size_t max_argument_chars = 32;

struct StepArgument {
  std::array<char, max_argument_chars + 1> text{};  // NUL-terminated
  bool exists = false;                              // false for a ZEIT label that holds no number
};

// The argument that picks this step unless an earlier one matches it too.
StepArgument argument_for_step(const TimeStep& step);

// Writes a double in its shortest spelling that reads back exactly; an
// infinity as 1e999 or -1e999. Returns the number of characters (at most 24).
std::size_t write_shortest(double value, char* out);

enum class Shadow : std::uint8_t { none, earlier, unknown };

struct ShadowAnswer {
  Shadow shadow = Shadow::none;
  std::uint64_t step = 0;  // the earlier step the argument picks (earlier)
};

struct StepTableSlot {
  std::uint64_t first = 0;
  std::uint64_t second = 0;  // 0: the slot is free
  std::uint64_t ordinal = 0;
};

inline constexpr std::size_t step_table_slots = std::size_t{1} << 17U;
inline constexpr std::size_t step_table_limit = step_table_slots / 2;  // kept at most

struct StepTable {
  std::array<StepTableSlot, step_table_slots> slots{};
  std::size_t used = 0;
  bool full = false;  // a label was not kept: misses are no longer answers
  // For answers the table cannot give: the source's path (nullptr when it
  // cannot be read again) and a block buffer for that second reading.
  const char* source_path = nullptr;
  char* rescan_block = nullptr;
  std::size_t rescan_capacity = 0;
};

// Answers for step ordinal (1, 2, ...) whether an earlier step matches its
// argument, then records the step's label. Steps must come in order.
ShadowAnswer check_and_record(StepTable& table, std::uint64_t ordinal, const TimeStep& step,
                              const StepArgument& argument);

}  // namespace rivlok
