// Quick reading of the fixed-width fields of record lines: a node field of
// one to eight columns and a value field of ten, each taken in one piece
// instead of character by character. Each reader accepts the common shapes
// only and declines everything else; the caller then reads the field with
// read_integer or read_real (ascii_number.h). Where a reader accepts a field,
// its result is exactly what those give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/millionths.h"
#include "text/record.h"

namespace rivlok {

// The widest node field the quick reader takes, and the value field's width.
inline constexpr std::size_t max_quick_integer_field = 8;
inline constexpr std::size_t quick_value_field = 10;

// A node field of width columns (1 to 8): accepted when it holds blanks, then
// one or more digits up to its last column. The 8 bytes at field must be
// readable; only the first width of them are looked at. node and chars as
// Record::node and Record::node_chars hold them (text/record.h) for values:
// chars is the number's text when the digits have no leading zero, else 0
// (always 0 for RecordValues::for_ranges); node is the number, except with
// RecordValues::for_writing, where it is 0 when chars is not.
template <RecordValues values>
bool read_node_field_quickly(const char* field, std::size_t width, std::int64_t& node,
                             std::uint64_t& chars);

struct QuickValue {
  // The nearest double, as read_real gives it (RecordValues::with_double
  // only; otherwise not set).
  double value = 0.0;
  // That double as the target writes it: its 17 significant digits rounded
  // half up at the sixth decimal.
  Millionths rounded{};
  // ValueState::digits (text/record.h) where digits hold the magnitude
  // instead (RecordValues::for_writing only); then rounded.magnitude is not
  // set. Else ValueState::rounded.
  MillionthsDigits digits{};
  ValueState state = ValueState::rounded;
};

// What a value field's shape decides (quick_fields.cpp): worked out from
// where its digits, blanks, points, signs and letters lie, the same for every
// field of that shape.
struct ValueShape {
  std::uint64_t key = 0;  // the shape it was worked out for; 0: none yet
  // The lanes of the mantissa's whole part (its digits before the point) in
  // the field's two words, and of its fraction (after the point; from the
  // lane after the one the whole part moves on to).
  std::uint64_t whole_lanes_low = 0;
  std::uint64_t whole_lanes_high = 0;
  std::uint64_t fraction_lanes_low = 0;
  std::uint64_t fraction_lanes_high = 0;
  std::uint64_t exponent_lanes = 0;  // the exponent's digits in lanes 7-9, moved to 0-2
  int scale = 0;                     // the power of ten of millionths, without the exponent
  bool accepted = false;
  bool negative = false;
  bool exponent_negative = false;
};

// The shapes a reader has met, kept for the next field of the same shape (a
// block's fields have few shapes). Fixed size; one reader's own.
inline constexpr std::size_t value_shape_slots = 64;
struct ValueShapes {
  std::array<ValueShape, value_shape_slots> slots{};
};

// A value field of exactly 10 characters at field: accepted when it holds
// blanks, an optional sign, one or more digits with at most one point among
// or around them, and an optional exponent (E or e, an optional sign, one to
// three digits), up to its last column; and when the text alone decides the
// rounding (see quick_fields.cpp): |value| < 10^9, not exactly half a
// millionth past a millionth, and not smaller than 10^-16 millionths unless 0.
// Every mode accepts the same fields and gives the same rounding; value holds
// what values says (QuickValue above). The field's shape is taken from shapes
// where met before.
template <RecordValues values>
bool read_value_field_quickly(const char* field, QuickValue& value, ValueShapes& shapes);

// The same (RecordValues::with_double, no shapes kept) with the portable
// classification of the field's characters, where the one above uses SSE2
// where the CPU has it: both give the same results, which the tests check.
bool read_value_field_portably(const char* field, QuickValue& value);

}  // namespace rivlok
