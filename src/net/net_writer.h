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

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "net/decimal_digits.h"
#include "net/fixed_format.h"
#include "net/output_buffer.h"
#include "text/record.h"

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

// The common record line in whole words: a value of at most seven whole
// digits (six when negative), which fills its 14 columns exactly, and a node
// number right-aligned in a column of at most 8: from node_chars when not 0
// (as Record::node_chars, text/record.h), else from node when it lies from 0
// to 99,999,999. Returns false, writing nothing, for every other line.
inline bool write_common_record(OutputBuffer& target, const RecordFormat& format, Millionths value,
                                std::int64_t node, std::uint64_t node_chars) {
  constexpr std::uint64_t one_million = 1'000'000;
  constexpr std::uint64_t widest_node = 99'999'999;
  const std::uint64_t whole = value.magnitude / one_million;
  if (whole >= (value.negative ? 1'000'000U : 10'000'000U) || format.left_aligned ||
      format.node_width > 8 ||
      (node_chars == 0 &&
       static_cast<std::uint64_t>(node) > widest_node)) {  // also every negative node
    return false;
  }
  constexpr std::uint64_t blanks = 0x2020202020202020U;
  constexpr std::uint64_t zero_chars = 0x3030303030303030U;
  // In every lane, a zero digit ('0', 30 hex) turns into a blank (20 hex)
  // without this bit, and a blank into a minus sign (2D hex) with these.
  constexpr std::uint64_t digit_bits = 0x1010101010101010U;
  constexpr std::uint64_t minus_bits = 0x0D;
  char* p = reserve_output(target);
  const DigitWords digits =
      two_eight_digit_chars(static_cast<std::uint32_t>(whole),
                            static_cast<std::uint32_t>(value.magnitude - whole * one_million));
  // Columns 0-6: blanks, the sign, the whole digits (lanes 1-7 of the first
  // digit word, whose lane 0 is always a 0 here); column 7 the point. The
  // zeros before the first nonzero digit, but never the units digit in lane
  // 7, become blanks: at least lane 0, and lanes 0-1 when negative.
  const auto first_digit = std::min(std::countr_zero(digits.first - zero_chars) >> 3, 7);
  const auto zero_lanes = static_cast<unsigned>(8 * first_digit);  // 8 to 56
  std::uint64_t front = digits.first & ~(digit_bits & ((std::uint64_t{1} << zero_lanes) - 1));
  if (value.negative) {
    front ^= minus_bits << (zero_lanes - 8);
  }
  store_chars(p, (front >> 8U) | (std::uint64_t{'.'} << 56U));
  // Columns 8-13: the decimals (lanes 2-7 of their digit word); 14-15 blanks.
  store_chars(p + 8, (digits.second >> 16U) | (blanks << 48U));
  p += 16;
  // The node column: the last column_size lanes of the node's text.
  if (node_chars == 0) {
    const std::uint64_t chars = eight_digit_chars(static_cast<std::uint32_t>(node));
    const auto first = static_cast<unsigned>(std::min(std::countr_zero(chars - zero_chars), 56));
    node_chars = chars & ~(digit_bits & ((std::uint64_t{1} << (first & ~7U)) - 1));
  }
  const auto node_size =
      static_cast<std::uint64_t>(8 - (std::countr_zero(node_chars & digit_bits) >> 3));
  const std::uint64_t column_size = std::max(format.node_width, node_size);
  assert(column_size >= 1 && column_size <= 8);
  store_chars(p, node_chars >> (8 * (8 - column_size)));
  p += column_size;
  p[0] = ',';
  p[1] = '\r';
  p[2] = '\n';
  target.size = static_cast<std::size_t>(p + 3 - target.data);
  return true;
}

// A record not written by write_common_record: from its millionths when
// known, else from its double.
void write_other_record(OutputBuffer& target, const RecordFormat& format, const Record& record);

// Writes a record as a reader hands it on (text/record.h): from its
// millionths when they are known, else from its double.
inline void write_net_record(OutputBuffer& target, const RecordFormat& format,
                             const Record& record) {
  if (!record.rounded_known ||
      !write_common_record(target, format, record.rounded, record.node, record.node_chars)) {
    write_other_record(target, format, record);
  }
}

}  // namespace rivlok
