/*
 * Moves one source forward, header by header or block by block, with its read position as the only
 * shared state.
 */
#include "transient/step_index.h"

#include "transient/record_lines.h"

namespace rivlok {

bool next_indexed_step(LineReader& source, IndexedStep& step) {
  TimeStep found;
  if (!next_time_step(source, found)) {
    return false;
  }
  ++step.ordinal;
  step.kind = found.kind;
  step.label = found.label;
  step.has_time = found.kind == TimeStepKind::zeit && read_label_time(found.label, step.time);
  // A reused step would otherwise keep the time of an earlier ZEIT step.
  if (!step.has_time) {
    step.time = 0.0;
  }
  // Must precede any further read, which would move the offset.
  step.body = line_reader_offset(source);
  return true;
}

bool next_block_line(LineReader& source, Line& line) {
  while (next_data_type_line(source, nullptr, line)) {
    if (!is_record_line(line)) {
      return true;
    }
  }
  return false;
}

}  // namespace rivlok
