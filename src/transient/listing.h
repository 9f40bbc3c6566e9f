// The inventory of a transient result file: every time step in file order,
// the argument that makes the converter pick it, and every data-type block in
// it with what the converter would write for it. Read in one pass with the
// converter's own reading code, so the listing is true to the converter.
//
// A block starts at every line of a time step (after its label) that does not
// begin with an integer: the converter finds such a line for a type whose
// first four characters are the line's first four (all of them when the line
// is shorter). Its records are the record lines that follow it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "net/listed_value.h"
#include "text/line_reader.h"
#include "text/record.h"
#include "transient/step_arguments.h"
#include "transient/transient_reader.h"

namespace rivlok {

inline constexpr std::size_t type_chars = 4;  // characters of a type that select a block

struct SourceListing {
  int node_width = default_node_width;
  bool width_from_num = false;  // the last header line read begins with NUM
};

struct StepListing {
  std::uint64_t ordinal = 0;  // 1, 2, ... in file order
  std::uint64_t line = 0;     // of the header; lines counted as the converter reads them
  TimeStepKind kind = TimeStepKind::datum;
  Line label;  // valid while the step is being reported
  bool has_time = false;
  double time = 0.0;      // the number a ZEIT label holds
  StepArgument argument;  // the argument that picks it (shadowed: the natural one)
  ShadowAnswer shadow;
};

struct BlockListing {
  std::uint64_t line = 0;
  const char* text = nullptr;  // the line's content without its line feed
  std::size_t text_size = 0;
  std::array<char, type_chars> type{};  // the type argument that selects it (0 past type_size)
  std::size_t type_size = 0;
  Shadow shadow = Shadow::none;
  std::uint64_t shadow_line = 0;  // the earlier line the type finds instead
  std::uint64_t records = 0;
  std::int64_t node_min = 0;
  std::int64_t node_max = 0;
  ListedValue value_min;
  ListedValue value_max;
};

// Where the listing goes, event by event, in file order: a step, its blocks,
// the step's end. progress is called now and then during long stretches.
struct ListingSink {
  void* context = nullptr;
  void (*source)(void* context, const SourceListing& source) = nullptr;
  void (*step)(void* context, const StepListing& step) = nullptr;
  void (*block)(void* context, const BlockListing& block) = nullptr;
  void (*step_end)(void* context, const StepListing& step) = nullptr;
  void (*progress)(void* context) = nullptr;
};

struct BlockTableSlot {
  std::uint64_t key = 0;  // 0: the slot is free
  std::uint64_t line = 0;
};

inline constexpr std::size_t block_table_slots = 512;
inline constexpr std::size_t block_table_limit = block_table_slots / 2;

// The first line of the current step for each type key, for shadowing.
struct BlockTable {
  std::array<BlockTableSlot, block_table_slots> slots{};
  std::array<std::uint16_t, block_table_limit> used_slots{};
  std::size_t used = 0;
  bool full = false;
  std::uint64_t last_record_key = 0;  // of the record line noted last; 0: none
};

// The working storage of one listing: fixed, but for the labels of the
// steps, which grow with their number.
struct ListingStore {
  StepTable steps;
  BlockTable blocks;
  std::array<char, max_line_piece> block_text{};
};

struct ListingTotals {
  std::uint64_t steps = 0;
  std::uint64_t blocks = 0;
};

// Lists the source from its first line on, reading it once.
ListingTotals list_source(LineReader& source, ListingStore& store, const ListingSink& sink);

}  // namespace rivlok
