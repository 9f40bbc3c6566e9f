// The common record line read whole with AVX2: five records of a node field
// of 1 to 8 columns and a value field of 10, each field of the common shapes,
// taken at once and given as a writer wants them (RecordValues::for_writing),
// with the value as the text the target holds (ValueState::text): the value
// field's digits are moved into their columns by one byte shuffle chosen from
// a small table, never turned into a number. Any other line is declined
// whole; the caller reads it the way it always does.
//
// Used only where the processor has AVX2 (asked once, at start-up); every
// other processor, and every line declined here, takes the portable way
// (quick_fields.h, then ascii_number.h). The tests compare both record by
// record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/record.h"

namespace rivlok {

inline constexpr std::size_t wide_line_records = 5;
inline constexpr std::size_t max_wide_node_field = 8;

// The bytes that must be readable from a line's first byte on, for a line of
// node width w: its 5(w + 10) columns and the loads that reach past them
// (64 bytes from its fourth record on).
inline constexpr std::size_t wide_line_bytes(std::size_t node_width) {
  return 3 * (node_width + 10) + 64;
}

// The exponents the shuffle table holds: a value field's exponent beyond
// these declines the line. 12 is the largest that can still move a digit of
// a ten-column field into the target's columns (".000001E12"), -11 the
// smallest ("100000E-11").
inline constexpr int wide_min_exponent = -11;
inline constexpr int wide_max_exponent = 12;

// Whether this processor has what read_record_line_wide needs (AVX2, BMI1,
// BMI2); false on every other kind of processor.
bool wide_record_lines_available();

// The five records of the line at line, when every field has a shape taken
// here (see record_line_kernel.cpp): node fields of blanks, then digits to
// their last column, without a leading zero; value fields of blanks, an
// optional sign, digits with at most one point, an optional exponent (E or
// e, an optional sign, one or two digits, within the table above), up to the
// last column, whose value needs no rounding at the sixth decimal and lies
// below 10^7 (10^6 when negative). Returns false, storing nothing of use,
// for any other line. Only the line's 5(w + 10) columns decide; whatever
// ends the line is the caller's to check. Preconditions: node_width 1 to
// max_wide_node_field, wide_line_bytes(node_width) bytes readable at line,
// wide_record_lines_available().
bool read_record_line_wide(const char* line, std::size_t node_width,
                           std::array<Record, wide_line_records>& records);

}  // namespace rivlok
