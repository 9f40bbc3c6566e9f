// The net target file: a header line holding the data type argument as typed,
// then one line per record, in the order the records are read:
//
//   columns 1-14  the value in fixed notation with six decimals, right-aligned
//   columns 15-16 two spaces
//   columns 17-22 the node number, right-aligned in the output node width
//   column 23     a comma
//
// (columns for the default output node width of 6). Widths are minimums:
// nothing is ever cut. Every line ends with CR LF.
#pragma once

#include <cstdint>

#include "net/fixed_format.h"
#include "net/output_buffer.h"

namespace rivlok {

// How the node number is laid out, derived from the output node width the
// way a printf width put into "%<width>ld" behaves: a negative width pads on
// the right to its absolute value, a width of 0 means no padding at all.
struct RecordFormat {
  std::uint64_t node_width = 6;
  bool left_aligned = false;
};

// Writes the type argument and a line end; a line feed inside the argument
// also becomes CR LF, as every line feed written to the target does.
void write_net_header(OutputBuffer& target, const char* type);

RecordFormat make_record_format(int output_node_width);

void write_net_record(OutputBuffer& target, const RecordFormat& format, double value,
                      std::int64_t node);

// The same line for a value already known in millionths (see fixed_format.h):
// for a reader that rounds a value field's text itself.
void write_net_record(OutputBuffer& target, const RecordFormat& format, Millionths value,
                      std::int64_t node);

}  // namespace rivlok
