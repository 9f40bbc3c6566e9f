// The common record line read and written in one go with AVX2: five records
// of a node field of 1 to 10 columns and a value field of 10, each field of
// the common shapes, turned straight into the target's five lines. The value
// field's digits are moved into their columns by one byte shuffle chosen from
// a small table, never turned into a number; the node's text is copied as it
// stands. Any other line is declined whole; the caller reads and writes it
// the way it always does (record by record: transient/record_lines.h, then
// write_net_record), which writes the same bytes.
//
// Used only where the processor has AVX2 and BMI1/BMI2 (asked once, at
// start-up); every other processor, and every line declined here, takes the
// portable way. The tests compare both byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace rivlok {

inline constexpr std::size_t wide_line_records = 5;
inline constexpr std::size_t max_wide_node_field = 10;
// The widest node column the lines are written with here: a node field
// wider than 8 columns is taken when its node has at most 8 digits.
inline constexpr std::size_t max_wide_node_column = 8;

// The bytes that must be readable from a line's first byte on, for a line of
// node width w: as far as the farthest of its reads reaches. Counted from the
// line's first byte, of its 5(w + 10) columns, a line is read by
// - the 32-byte loads that sort its columns: up to the columns rounded up to
//   a multiple of 32;
// - the 16-byte load of each value field from the field's first column: the
//   fifth field's load ends 6 bytes past the line's columns, beyond the
//   32-byte loads for w = 2 (66 > 64 bytes) and w = 9 (101 > 96);
// - the line end: the two bytes after the columns;
// - a node field's last 8 bytes (or 8 from its first, a value field after
//   it) and the exponent's digits: within the columns.
inline constexpr std::size_t wide_value_load = 16;

inline constexpr std::size_t wide_line_bytes(std::size_t node_width) {
  const std::size_t columns = wide_line_records * (node_width + 10);
  const std::size_t sorted = (columns + 31) / 32 * 32;
  const std::size_t last_value_load = columns - 10 + wide_value_load;
  const std::size_t line_end = columns + 2;
  return std::max({sorted, last_value_load, line_end});
}

// The most bytes the lines of one record line take in the target, and the
// bytes past them that the writing may store (and the next line overwrites):
// the room write_wide_lines needs for each line.
inline constexpr std::size_t wide_line_target_room = 160;

// The exponents the shuffle table holds: a value field's exponent beyond
// these declines the line. 12 is the largest that can still move a digit of
// a ten-column field into the target's columns (".000001E12"), -11 the
// smallest ("100000E-11").
inline constexpr int wide_min_exponent = -11;
inline constexpr int wide_max_exponent = 12;

// Whether this processor has what write_wide_lines needs (AVX2, BMI1,
// BMI2); false on every other kind of processor.
bool wide_record_lines_available();

// What write_wide_lines did: the bytes of the source it passed over (whole
// lines, line ends included), the bytes it put into the target, the lines.
struct WideLines {
  std::size_t read = 0;
  std::size_t written = 0;
  std::size_t lines = 0;
};

// Writes the record lines at the front of source into target, one target
// line per record, exactly as write_net_record (net_writer.h) writes them
// with a right-aligned node column of node_column (0 to
// max_wide_node_column) columns, as long as each line has a shape taken here
// and wide_line_bytes(node_width) of source and wide_line_target_room of
// target are left from its start. Stops at the first line it does not take.
//
// A line is taken when it holds five records and ends with LF or CR LF right
// after its fifth value field, and every field has a shape taken here: node
// fields of blanks, then digits to their last column, without a leading
// zero, at most 8 digits; value fields of blanks, an optional sign, digits
// with at most one point, an optional exponent (E or e, an optional sign,
// one or two digits, within the table above), up to the last column, whose
// value needs no rounding at the sixth decimal and lies below 10^7 (10^6
// when negative). Such a line holds no NUL, no Ctrl-Z and no other line
// feed or CR, so it is one line as the line reader delivers it.
//
// Preconditions: wide_record_lines_available(); node_width 1 to
// max_wide_node_field; node_column at most max_wide_node_column.
WideLines write_wide_lines(std::span<const char> source, std::size_t node_width,
                           std::size_t node_column, std::span<char> target);

// What read_wide_number_lines did: the bytes of the source it passed over
// (whole lines, line ends included) and the lines.
struct NumberLines {
  std::size_t read = 0;
  std::size_t lines = 0;
};

// Reads the record lines at the front of source to their nodes and the
// doubles of their values, five a line, into nodes and values from their
// first element on, as long as each line has a shape taken here (as
// write_wide_lines, but for the value: any of at most eight digits whose
// power of ten is at most 10^22 in size), wide_line_bytes(node_width) of source are left from
// its start and both spans have room for its five records. Stops at the
// first line it does not take. Each node is the node field's number and
// each value the double read_real gives for its field: the ones
// read_common_record_line (transient/common_record_line.h) gives where it
// takes the line, and cut_record_line where it does not.
//
// Preconditions: wide_record_lines_available(); node_width 1 to
// max_wide_node_column.
NumberLines read_wide_number_lines(std::span<const char> source, std::size_t node_width,
                                   std::span<std::int64_t> nodes, std::span<double> values);

// The ranges of record lines as read_wide_range_lines folds them: the
// smallest and largest node, and the smallest and largest value as its range
// key, the value times 10^6 (an integer for every value taken there).
struct WideRanges {
  std::int64_t node_min = std::numeric_limits<std::int64_t>::max();
  std::int64_t node_max = std::numeric_limits<std::int64_t>::min();
  std::int64_t key_min = std::numeric_limits<std::int64_t>::max();
  std::int64_t key_max = std::numeric_limits<std::int64_t>::min();
};

// The double of the value whose range key is key: the key is below 10^13 in
// size, so both it and 10^6 are exact doubles, and one correctly rounded
// division gives the double nearest key / 10^6, the double read_real gives
// for the field. A negative zero's key is 0 (its double here +0: the same
// listed text, and equal to it).
inline double range_key_value(std::int64_t key) {
  return static_cast<double>(key) / 1e6;  // NOLINT(readability-magic-numbers): the key's scale
}

// Reads at most most_lines record lines at the front of source and folds
// their nodes and values into ranges, as long as each line has a shape
// write_wide_lines takes (apart from a negative value's seven whole digits,
// taken here) and wide_line_bytes(node_width) of source are left from its
// start. Distinct values have distinct keys and their doubles the same order,
// so the smallest and largest keys are those of the smallest and largest
// doubles read_real gives for the lines' value fields. Stops at the first
// line it does not take; ranges holds what it held for lines before. Every
// byte of a line it takes is a digit, a blank, a sign, a point or a letter
// in a column its field allows, or the line's CR LF or LF: none is NUL or
// Ctrl-Z, so the lines taken need no search for either (the listing counts
// on it).
//
// Preconditions: wide_record_lines_available(); node_width 1 to
// max_wide_node_column.
NumberLines read_wide_range_lines(std::span<const char> source, std::size_t node_width,
                                  std::size_t most_lines, WideRanges& ranges);

// The layouts of lines read_wide_range_lines keeps (range_line_kernel.cpp
// says what each holds): once a line of a layout has been taken, the lines
// after it of the same layout are taken a quicker way. A caller reading many
// runs of lines keeps one for all its calls (the form above keeps none from
// one call to the next). What they hold depends on nothing but lines taken;
// each line is checked whole whatever they hold.
struct alignas(16) WideColumnPair {
  std::array<std::uint64_t, 2> lanes{};
};

struct alignas(16) WideShuffle {
  std::array<std::uint8_t, 16> columns{};
};

// Per column of a line (in the byte lanes of three 32-byte vectors, the
// columns beyond the line's unused): the kinds of character a layout takes
// there, one bit each (range_line_kernel.cpp names them), after a blank in
// the column before and after anything else.
inline constexpr std::size_t wide_class_columns = 96;

struct alignas(32) WideLineClasses {
  std::array<std::uint8_t, wide_class_columns> after_blank{};
  std::array<std::uint8_t, wide_class_columns> after_other{};
};

struct alignas(32) WidePointLayout {
  WideLineClasses classes;                                // what each column takes
  std::array<std::int64_t, 4> powers{};                   // records 0-3: 10^(6 - d)
  std::array<WideShuffle, wide_line_records> mantissa{};  // the mantissa's digits into lanes
  std::int64_t fifth_power = 0;
  bool kept = false;
};

struct alignas(32) WideExponentLayout {
  WideLineClasses classes;   // what each column takes
  std::size_t shuffles = 0;  // which table of shuffles
  std::size_t letter_column = 0;
  bool kept = false;
};

struct WideRangeLayouts {
  WidePointLayout point;
  WideExponentLayout exponent;
  std::size_t node_width = 0;  // the node width they were kept for
};

// read_wide_range_lines as above, with the layouts kept in layouts from
// earlier calls (of any node width: kept for another, they are dropped).
NumberLines read_wide_range_lines(std::span<const char> source, std::size_t node_width,
                                  std::size_t most_lines, WideRanges& ranges,
                                  WideRangeLayouts& layouts);

}  // namespace rivlok
