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
#include <cstddef>
#include <cstdint>
#include <span>

#include "net/decimal_digits.h"
#include "net/fixed_format.h"
#include "net/output_buffer.h"
#include "net/record_line_kernel.h"
#include "text/check.h"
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
// to 99,999,999. Whether the line's format and node allow it:
inline bool is_common_line(const RecordFormat& format, std::int64_t node,
                           std::uint64_t node_chars) {
  constexpr std::uint64_t widest_node = 99'999'999;
  return !format.left_aligned && format.node_width <= 8 &&
         (node_chars != 0 ||
          static_cast<std::uint64_t>(node) <= widest_node);  // not so any negative node
}

namespace common_line {

inline constexpr std::uint64_t blanks = 0x2020202020202020U;
inline constexpr std::uint64_t zero_chars = 0x3030303030303030U;
// In every lane, a zero digit ('0', 30 hex) turns into a blank (20 hex)
// without this bit, and a blank into a minus sign (2D hex) with these.
inline constexpr std::uint64_t digit_bits = 0x1010101010101010U;
inline constexpr std::uint64_t minus_bits = 0x0D;

// Columns 0-7 of the line from whole, the value's whole digits in lanes 0-6
// as characters (lane 6 the units) and lane 7 the point: the zeros before
// the first nonzero digit, never the units, become blanks, the last of them
// the sign when negative (which needs lane 0 to be a zero).
inline std::uint64_t front_chars(std::uint64_t whole, bool negative) {
  const auto first_digit = std::min(std::countr_zero(whole - zero_chars) >> 3, 6);
  const auto zero_lanes = static_cast<unsigned>(8 * first_digit);  // 0 to 48
  std::uint64_t front = whole & ~(digit_bits & ((std::uint64_t{1} << zero_lanes) - 1));
  if (negative) {
    RIVLOK_ASSERT(first_digit >= 1);
    front ^= minus_bits << (zero_lanes - 8);
  }
  return front;
}

// The rest of the common line from p on (16 columns after its start): the
// node column, the comma and the line end.
inline void finish(OutputBuffer& target, const RecordFormat& format, char* p, std::int64_t node,
                   std::uint64_t node_chars) {
  // The node column: the last column_size lanes of the node's text.
  if (node_chars == 0) {
    const std::uint64_t chars = eight_digit_chars(static_cast<std::uint32_t>(node));
    const auto first = static_cast<unsigned>(std::min(std::countr_zero(chars - zero_chars), 56));
    node_chars = chars & ~(digit_bits & ((std::uint64_t{1} << (first & ~7U)) - 1));
  }
  const auto node_size =
      static_cast<std::uint64_t>(8 - (std::countr_zero(node_chars & digit_bits) >> 3));
  const std::uint64_t column_size = std::max(format.node_width, node_size);
  RIVLOK_ASSERT(column_size >= 1 && column_size <= 8);
  store_little_endian(p, node_chars >> (8 * (8 - column_size)));
  p += column_size;
  p[0] = ',';
  p[1] = '\r';
  p[2] = '\n';
  commit_output(target, p + 3);
}

}  // namespace common_line

// The common line from millionths. Returns false, writing nothing, for every
// other line.
inline bool write_common_record(OutputBuffer& target, const RecordFormat& format, Millionths value,
                                std::int64_t node, std::uint64_t node_chars) {
  using namespace common_line;
  constexpr std::uint64_t one_million = 1'000'000;
  const std::uint64_t whole = value.magnitude / one_million;
  if (whole >= (value.negative ? 1'000'000U : 10'000'000U) ||
      !is_common_line(format, node, node_chars)) {
    return false;
  }
  char* const p = reserve_output(target);
  const DigitWords digits =
      two_eight_digit_chars(static_cast<std::uint32_t>(whole),
                            static_cast<std::uint32_t>(value.magnitude - whole * one_million));
  // Columns 0-6: the whole digits are lanes 1-7 of their digit word, whose
  // lane 0 is always a 0 here; column 7 the point.
  store_little_endian(
      p, front_chars((digits.first >> 8U) | (std::uint64_t{'.'} << 56U), value.negative));
  // Columns 8-13: the decimals (lanes 2-7 of their digit word); 14-15 blanks.
  store_little_endian(p + 8, (digits.second >> 16U) | (blanks << 48U));
  finish(target, format, p + 16, node, node_chars);
  return true;
}

// The common line from digits (text/millionths.h), whose lanes 0-2 are 0
// (0-3 when negative). Returns false, writing nothing, for every other line.
inline bool write_common_record(OutputBuffer& target, const RecordFormat& format,
                                MillionthsDigits digits, bool negative, std::int64_t node,
                                std::uint64_t node_chars) {
  using namespace common_line;
  RIVLOK_ASSERT((digits.low & (negative ? 0xFFFFFFFFU : 0xFFFFFFU)) == 0);
  if (!is_common_line(format, node, node_chars)) {
    return false;
  }
  char* const p = reserve_output(target);
  // Columns 0-6: digit lanes 3-9 (the whole digits); column 7 the point.
  // Digits 0-9 with 30 hex are their characters.
  const std::uint64_t whole = (digits.low >> 24U) | ((digits.high & 0xFFFFU) << 40U);
  store_little_endian(
      p, front_chars(whole | (zero_chars >> 8U) | (std::uint64_t{'.'} << 56U), negative));
  // Columns 8-13: digit lanes 10-15 (the decimals); 14-15 blanks.
  store_little_endian(p + 8, (digits.high >> 16U) | (zero_chars >> 16U) | (blanks << 48U));
  finish(target, format, p + 16, node, node_chars);
  return true;
}

// A record not written by write_common_record: from its millionths or
// digits when known, else from its double.
void write_other_record(OutputBuffer& target, const RecordFormat& format, const Record& record);

// Writes a record as a reader hands it on (text/record.h): from its
// millionths or digits when they are known, else from its double.
inline void write_net_record(OutputBuffer& target, const RecordFormat& format,
                             const Record& record) {
  switch (record.state) {
    case ValueState::digits:
      if (write_common_record(target, format, record.digits, record.rounded.negative, record.node,
                              record.node_chars)) {
        return;
      }
      break;
    case ValueState::rounded:
      if (write_common_record(target, format, record.rounded, record.node, record.node_chars)) {
        return;
      }
      break;
    case ValueState::double_only:
      break;
  }
  write_other_record(target, format, record);
}

// Whether write_net_lines writes lines of this node field width in this
// format here: where the processor has what the wide lines need
// (record_line_kernel.h), for a right-aligned node column of at most 8.
bool takes_net_lines(const RecordFormat& format, int node_width);

// The common record lines at the front of source (the bytes a line reader
// shows, transient/record_lines.h), written whole: the same bytes as
// write_net_record writes for each of their records. Stops at the first line
// it does not take, which may be the first. Precondition:
// takes_net_lines(format, node_width).
WideLines write_net_lines(OutputBuffer& target, const RecordFormat& format,
                          std::span<const char> source, int node_width);

// What read_records (transient/record_lines.h) hands on, written to target:
// each record with write_net_record, and where takes_net_lines says so,
// whole lines with write_net_lines. Counts the records it writes.
struct NetSink {
  OutputBuffer* target = nullptr;
  RecordFormat format;
  std::uint64_t records = 0;

  void operator()(const Record& record) {
    write_net_record(*target, format, record);
    ++records;
  }
  bool takes_lines(int node_width) const { return takes_net_lines(format, node_width); }
  // The bytes of source passed over: whole lines, or 0.
  std::size_t lines(std::span<const char> source, int node_width) {
    const WideLines done = write_net_lines(*target, format, source, node_width);
    records += done.lines * wide_line_records;
    return done.read;
  }
};

}  // namespace rivlok
