// The time steps of a transient result file found by one pass over their
// headers, with the converter's own search (next_time_step), each with the
// offset where its body begins: a later read goes straight there and finds
// a data type's block in the step as the converter does, without reading the
// steps before it.
#pragma once

#include <cstdint>

#include "text/line_reader.h"
#include "transient/transient_reader.h"

namespace rivlok {

struct IndexedStep {
  std::uint64_t ordinal = 0;  // 1, 2, ... in file order
  TimeStepKind kind = TimeStepKind::datum;
  Line label;  // valid until the next read from the source
  bool has_time = false;
  double time = 0.0;       // the number a ZEIT label holds
  std::uint64_t body = 0;  // where the line after the label begins (line_reader_offset)
};

// Reads on to the next time step and fills step (ordinal counts on from the
// step before). False at the end of the source.
bool next_indexed_step(LineReader& source, IndexedStep& step);

// Reads on within the current time step to the next line that begins a
// block: a line that does not begin with an integer. False at the end of the
// source or at the next time step's header (put back). Record lines are read
// one by one: this walks one step, not the file.
bool next_block_line(LineReader& source, Line& line);

}  // namespace rivlok
