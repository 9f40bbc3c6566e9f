// What a whole file holds, added up as the listing goes: the counts of steps
// of each kind, the first and last time and date, the data types with the
// number of steps holding records of each, the node range and the records.
// Memory grows only with the number of distinct types, up to a limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transient/listing.h"

namespace rivlok {

inline constexpr std::size_t date_chars = 10;  // characters of a DATUM label that count

// A DATUM label's first ten characters (fewer when it is shorter), without
// its line end.
struct DateText {
  std::array<char, date_chars> text{};
  std::size_t size = 0;
};

struct TypeCount {
  std::array<char, type_chars> type{};
  std::size_t type_size = 0;
  std::uint64_t steps = 0;  // steps whose block of this type (the one selected) holds records
};

// The most types counted; past them, types_complete is false.
inline constexpr std::size_t max_summary_types = 4096;

struct FileSummary {
  std::uint64_t steps = 0;
  std::uint64_t datum_steps = 0;
  std::uint64_t zeit_steps = 0;
  std::uint64_t blocks = 0;
  std::uint64_t records = 0;
  std::uint64_t times = 0;  // ZEIT steps whose label holds a number
  double first_time = 0.0;
  double last_time = 0.0;
  DateText first_date;
  DateText last_date;
  std::int64_t node_min = 0;  // where records != 0
  std::int64_t node_max = 0;
  std::vector<TypeCount> types;           // in the order of their first block with records
  std::vector<std::uint32_t> type_slots;  // 1 + index into types; 0: free
  bool types_complete = true;
};

void add_step(FileSummary& summary, const StepListing& step);

// A block of the current step. Returns true when it is the one the converter
// selects for its type in the step (the first of its four characters) and
// holds records: then it counts for its type.
bool add_block(FileSummary& summary, const BlockListing& block);

// The label's first ten characters without a line end.
DateText date_text(Line label);

}  // namespace rivlok
