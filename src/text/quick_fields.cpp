#include "text/quick_fields.h"

#include <array>
#include <bit>
#include <cstring>

#include "text/bits.h"
#include "text/check.h"
#include "text/sse2.h"

namespace rivlok {

namespace {

// Eight characters side by side in a 64-bit word, one lane (byte) each:
// column i of a piece in byte i counted from the least significant, the same
// on every CPU whatever its byte order.
constexpr std::uint64_t lane_ones = 0x0101010101010101U;
constexpr std::uint64_t lane_high_bits = 0x8080808080808080U;
constexpr std::uint64_t lane_low_nibbles = 0x0F0F0F0F0F0F0F0FU;

// The high bit of each lane that holds c.
std::uint64_t lanes_equal(std::uint64_t word, unsigned char c) {
  const std::uint64_t t = word ^ (lane_ones * c);
  return ~(((t & ~lane_high_bits) + ~lane_high_bits) | t) & lane_high_bits;
}

// The high bit of each lane that holds a digit 0-9 (30-39 hex). With the
// high bits cleared, adding 50 hex reaches the high bit from 30 on and
// adding 46 hex from 3A on; no lane carries into the next.
std::uint64_t digit_lanes(std::uint64_t word) {
  const std::uint64_t low = word & ~lane_high_bits;
  return (low + lane_ones * 0x50U) & ~(low + lane_ones * 0x46U) & ~word & lane_high_bits;
}

// The high bits of the lanes as 8 bits, lane i in bit i.
std::uint32_t lane_bits(std::uint64_t high_bits) {
  return static_cast<std::uint32_t>(((high_bits >> 7U) * 0x0102040810204080U) >> 56U);
}

// Whole lanes (FF) where the high bit is set.
std::uint64_t lane_mask(std::uint64_t high_bits) { return (high_bits >> 7U) * 0xFFU; }

// The number whose digits are lanes 0 to 7, lane 0 the most significant;
// every lane holds 0 to 9. Pairs, then fours, then all eight: no step
// overflows its lane.
std::uint64_t value_of_8_digits(std::uint64_t lanes) {
  lanes = (lanes * 10 + (lanes >> 8U)) & 0x00FF00FF00FF00FFU;
  lanes = (lanes * 100 + (lanes >> 16U)) & 0x0000FFFF0000FFFFU;
  return (lanes * 10000 + (lanes >> 32U)) & 0xFFFFFFFFU;
}

// The number whose digits are lanes 0 to 2, lane 0 the most significant.
std::uint64_t value_of_3_digits(std::uint64_t lanes) {
  return (lanes & 0xFFU) * 100 + ((lanes >> 8U) & 0xFFU) * 10 + ((lanes >> 16U) & 0xFFU);
}

// The characters of a value field sorted by kind: bit i of each mask is
// column i; digits holds the digit values, 0 in every other lane.
struct FieldLanes {
  std::uint32_t digit = 0;
  std::uint32_t blank = 0;
  std::uint32_t point = 0;
  std::uint32_t sign = 0;  // minus | plus
  std::uint32_t minus = 0;
  std::uint32_t plus = 0;
  std::uint32_t letter = 0;       // E or e
  std::uint64_t digits_low = 0;   // columns 0-7
  std::uint64_t digits_high = 0;  // columns 8-9 (and 10-15, always 0)
};

FieldLanes classify_portably(const char* field) {
  FieldLanes lanes;
  const std::array<std::uint64_t, 2> words = {load_little_endian(field, 8),
                                              load_little_endian(field + 8, quick_value_field - 8)};
  std::array<std::uint64_t, 2> digits{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint64_t word = words[i];
    const auto shift = static_cast<unsigned>(8 * i);
    const std::uint64_t digit = digit_lanes(word);
    lanes.digit |= lane_bits(digit) << shift;
    lanes.blank |= lane_bits(lanes_equal(word, ' ')) << shift;
    lanes.point |= lane_bits(lanes_equal(word, '.')) << shift;
    lanes.minus |= lane_bits(lanes_equal(word, '-')) << shift;
    lanes.plus |= lane_bits(lanes_equal(word, '+')) << shift;
    lanes.letter |= lane_bits(lanes_equal(word | (lane_ones * 0x20U), 'e')) << shift;
    digits[i] = word & lane_low_nibbles & lane_mask(digit);
  }
  lanes.sign = lanes.minus | lanes.plus;
  lanes.digits_low = digits[0];
  lanes.digits_high = digits[1];
  return lanes;
}

#if defined(RIVLOK_SSE2)
FieldLanes classify_sse2(const char* field) {
  std::uint16_t last_two = 0;
  std::memcpy(&last_two, field + 8, sizeof last_two);  // x86: lane 8 in the low byte
  // Columns 0-9 in lanes 0-9, zero bytes in lanes 10-15 (a zero is of no kind).
  const __m128i text =
      _mm_insert_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(field)),  // unaligned load
                       last_two, 4);
  const __m128i values = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  const auto bits = [](__m128i lanes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
  };
  FieldLanes lanes;
  lanes.digit = bits(digit);
  lanes.blank = bits(_mm_cmpeq_epi8(text, _mm_set1_epi8(' ')));
  lanes.point = bits(_mm_cmpeq_epi8(text, _mm_set1_epi8('.')));
  lanes.minus = bits(_mm_cmpeq_epi8(text, _mm_set1_epi8('-')));
  lanes.plus = bits(_mm_cmpeq_epi8(text, _mm_set1_epi8('+')));
  lanes.sign = lanes.minus | lanes.plus;
  lanes.letter = bits(_mm_cmpeq_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('e')));
  const __m128i digits = _mm_and_si128(values, digit);
  lanes.digits_low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
  lanes.digits_high =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
  return lanes;
}
#endif

// Lanes 0 to n - 1 of a 16-lane pair of words, n = 0 to 16.
struct LanePair {
  std::uint64_t low;
  std::uint64_t high;
};

constexpr LanePair lanes_below_of(std::size_t count) {
  LanePair lanes{0, 0};
  for (std::size_t lane = 0; lane != count; ++lane) {
    const std::uint64_t whole_lane = std::uint64_t{0xFF} << (8 * (lane % 8));
    if (lane / 8 == 0) {
      lanes.low |= whole_lane;
    } else {
      lanes.high |= whole_lane;
    }
  }
  return lanes;
}

constexpr std::array<LanePair, 17> lanes_below = [] {
  std::array<LanePair, 17> table{};
  for (std::size_t count = 0; count != table.size(); ++count) {
    table[count] = lanes_below_of(count);
  }
  return table;
}();

// Whole lanes 0-2 from three bits.
constexpr std::array<std::uint64_t, 8> three_lane_masks = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                           0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Why the text alone decides the rounding. Let x be the field's decimal
// value, 0 < |x| < 10^9, with s <= 10 significant digits (ten columns), and
// e = floor(log10 |x|) <= 8. The nearest double d lies within 2^-53 |x| <
// 1.12 * 10^(e-15) of x, and its 17-digit rounding R within another
// 0.5 * 10^(e-15) of d (one more place when d reaches 10^(e+1)): |R - x| <
// 1.62 * 10^(e-15). A rounding boundary of the sixth decimal, (k + 1/2) *
// 10^-6, is a multiple of 10^-7; x is a multiple of 10^(e-14) (15 places
// from its first digit). If e <= 7, both are multiples of 10^(e-14), so a
// boundary that is not x itself lies at least 10^(e-14) from x; if e = 8, x
// is a multiple of 10^-6 (9 integer places and at most one more digit) and
// every boundary lies at least 5 * 10^-7 = 5 * 10^(e-15) from it. Either
// way R falls on the same side of every boundary as x, and rounding R half up
// at the sixth decimal gives what rounding x does. Only an x exactly on a
// boundary (e.g. 1.6549565, whose R is 1.6549564999999999) needs R itself:
// the reader declines those.
//
// The shape of a field (where its blanks, sign, digits, point and exponent
// lie) is a function of its kind masks alone, and so is everything that
// shape_of works out from it: a reader may keep it for the next field of the
// same masks (ValueShapes).
ValueShape shape_of(const FieldLanes& lanes) {
  constexpr std::uint32_t field_lanes = (1U << quick_value_field) - 1;
  ValueShape shape;
  // The shape, checked in full before anything is used: blanks in front
  // (up to start), then the mantissa up to the first letter (or the field's
  // end), then the exponent. Every column from start on must be a digit
  // unless its place allows a sign, the point or the letter: so a blank
  // after start, a second letter, a misplaced sign, an empty mantissa or
  // exponent, or any other character fails the digit tests.
  const auto start = static_cast<unsigned>(std::countr_one(lanes.blank));
  const auto end =
      static_cast<unsigned>(std::countr_zero(lanes.letter | (1U << quick_value_field)));
  const std::uint32_t mantissa = ((1U << end) - 1) & ~((1U << start) - 1) & field_lanes;
  const std::uint32_t sign = lanes.sign & (1U << start);
  const std::uint32_t point = lanes.point & mantissa;
  bool bad = (point & (point - 1)) != 0;  // two points
  const std::uint32_t mantissa_digits = mantissa & ~sign & ~point;
  bad |= (lanes.digit & mantissa) != mantissa_digits || mantissa_digits == 0;
  const std::uint32_t exponent = field_lanes & ~((2U << end) - 1);  // after the letter
  const std::uint32_t exponent_sign = lanes.sign & exponent & (0U - exponent);
  const std::uint32_t exponent_digits = exponent & ~exponent_sign;
  bad |= (lanes.digit & exponent) != exponent_digits;
  bad |= lanes.letter != 0 && exponent_digits == 0;  // "1.5E" or "1.5E+"
  bad |= (exponent_digits & 0x7FU) != 0;             // more than three exponent digits
  if (bad) {
    return shape;
  }
  // Every column is now known: blanks, [sign,] digits with at most one
  // point among or around them, [letter [sign] digits].
  shape.accepted = true;
  shape.negative = (lanes.minus & sign) != 0;
  shape.exponent_negative = (lanes.minus & exponent_sign) != 0;

  // The digits before the point move one lane on, into the point's place (or,
  // without a point, to the mantissa's end), so that the mantissa's digits
  // stand side by side in lanes 0 to 10 with the units in lane point_lane.
  const auto point_lane = static_cast<unsigned>(std::countr_zero(point | (1U << end)));
  const LanePair before = lanes_below[point_lane];
  const LanePair upto_end = lanes_below[end];
  const LanePair upto_point = lanes_below[point_lane + 1];
  shape.whole_lanes_low = before.low;
  shape.whole_lanes_high = before.high;
  shape.fraction_lanes_low = upto_end.low & ~upto_point.low;
  shape.fraction_lanes_high = upto_end.high & ~upto_point.high;
  // The exponent's digits lie in lanes 7-9.
  shape.exponent_lanes = three_lane_masks[exponent_digits >> 7U];
  // value = n * 10^(point_lane - 10 + exponent); in millionths
  // n * 10^(scale + exponent):
  shape.scale = static_cast<int>(point_lane) - 4;
  return shape;
}

// The magnitude as digits when the mantissa's digits give it without
// rounding: joined holds them with lane 10 the last, which the target's
// digit lanes (MillionthsDigits) have in lane 15 - scale. Declines when that
// moves them more than 15 lanes on, or less than 0, when a nonzero digit
// would leave lane 15 (it lies beyond the sixth decimal: a rounding), and when
// the value reaches 10^7 (10^6 when negative).
bool digits_of(LanePair joined, int scale, bool negative, QuickValue& result) {
  const int count = 5 - scale;  // lane i of joined moves to lane i + count
  if (count < 0 || count > 15) {
    return false;
  }
  const LanePair kept = lanes_below[static_cast<std::size_t>(16 - count)];
  if (((joined.low & ~kept.low) | (joined.high & ~kept.high)) != 0) {
    return false;
  }
  const auto bits = static_cast<unsigned>(8 * count);
  LanePair digits = joined;
  if (bits >= 64) {
    digits = {0, joined.low << (bits - 64)};
  } else if (bits != 0) {
    digits = {joined.low << bits, (joined.high << bits) | (joined.low >> (64 - bits))};
  }
  const bool signed_value = negative && (digits.low | digits.high) != 0;
  constexpr std::uint64_t three_lanes = 0xFFFFFF;
  constexpr std::uint64_t four_lanes = 0xFFFFFFFF;
  if ((digits.low & (signed_value ? four_lanes : three_lanes)) != 0) {
    return false;
  }
  result.state = ValueState::digits;
  result.digits = {digits.low, digits.high};
  result.rounded.negative = signed_value;
  return true;
}

// The mantissa's digits joined (lane 10 its last place, the whole part's
// lanes moved up by one to close the point's gap) and the power of ten of its
// last place, exponent included.
struct JoinedDigits {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  int scale = 0;
};

[[gnu::always_inline]] inline JoinedDigits join_digits(const ValueShape& shape,
                                                       const FieldLanes& lanes) {
  const std::uint64_t whole_low = lanes.digits_low & shape.whole_lanes_low;
  const std::uint64_t whole_high = lanes.digits_high & shape.whole_lanes_high;
  JoinedDigits joined;
  joined.low = (whole_low << 8U) | (lanes.digits_low & shape.fraction_lanes_low);
  joined.high =
      (whole_high << 8U) | (whole_low >> 56U) | (lanes.digits_high & shape.fraction_lanes_high);
  const std::uint64_t exponent_lanes =
      ((lanes.digits_low >> 56U) | (lanes.digits_high << 8U)) & shape.exponent_lanes;
  const auto exponent_size = static_cast<int>(value_of_3_digits(exponent_lanes));
  joined.scale = shape.scale + (shape.exponent_negative ? -exponent_size : exponent_size);
  return joined;
}

// n * 10^scale (n > 0) rounded half up to millionths into
// result.rounded.magnitude; false where that needs more than 64 bits' care:
// |value| of 10^9 or more, beyond 10^-16 of a millionth, or exactly half a
// millionth past one.
[[gnu::always_inline]] inline bool round_to_millionths(std::uint64_t n, int scale,
                                                       QuickValue& result) {
  if (scale >= 0) {
    // |value| < 10^9: n * 10^scale < 10^15.
    if (scale > 15) {
      return false;
    }
    RIVLOK_ASSERT(scale <= 15);  // the index below
    if (n >= powers_of_ten_64[static_cast<std::size_t>(15 - scale)]) {
      return false;
    }
    result.rounded.magnitude = n * powers_of_ten_64[static_cast<std::size_t>(scale)];
    return true;
  }
  // Beyond 10^-16 of a millionth the double below needs more than one exact
  // power of ten.
  if (scale < -16) {
    return false;
  }
  const std::uint64_t divisor = powers_of_ten_64[static_cast<std::size_t>(-scale)];
  const std::uint64_t whole = n / divisor;
  const std::uint64_t twice_rest = 2 * (n - whole * divisor);
  if (twice_rest == divisor) {
    return false;  // exactly half a millionth past a millionth
  }
  result.rounded.magnitude = whole + (twice_rest > divisor ? 1U : 0U);
  return true;
}

// The double nearest n * 10^(scale - 6), for the n and scale that
// round_to_millionths took: n < 10^11 < 2^53 and the power of ten (at most
// 10^22) are exact doubles, so one multiplication or division rounds the
// decimal value correctly.
[[gnu::always_inline]] inline double nearest_double(std::uint64_t n, int scale) {
  const int power = scale - 6;
  RIVLOK_ASSERT(power >= -22 && power <= 9);
  const auto n_double = static_cast<double>(n);
  return power < 0 ? n_double / exact_double_powers_of_ten[static_cast<std::size_t>(-power)]
                   : n_double * exact_double_powers_of_ten[static_cast<std::size_t>(power)];
}

// Reads a field of an accepted shape: its rounding, and with with_double its
// double too (otherwise result.value is left as it is); with as_digits the
// magnitude comes as digits where they give it.
template <bool with_double, bool as_digits>
bool read_shaped_value(const ValueShape& shape, const FieldLanes& lanes, QuickValue& result) {
  // One division must round once (text/bits.h).
  if (!double_operations_round_once || !shape.accepted) {
    return false;
  }
  const JoinedDigits joined = join_digits(shape, lanes);
  const bool negative = shape.negative;
  result.state = ValueState::rounded;
  if (as_digits && !with_double &&
      digits_of({joined.low, joined.high}, joined.scale, negative, result)) {
    return true;
  }
  // n = the mantissa's digits as a whole number, lane 10 its last place.
  const std::uint64_t n = value_of_8_digits(joined.low) * 1000 + value_of_3_digits(joined.high);
  result.rounded.negative = negative && n != 0;
  if (n == 0) {
    if (with_double) {
      result.value = negative ? -0.0 : 0.0;
    }
    result.rounded.magnitude = 0;
    return true;
  }
  if (!round_to_millionths(n, joined.scale, result)) {
    return false;
  }
  if (with_double) {
    const double magnitude = nearest_double(n, joined.scale);
    result.value = negative ? -magnitude : magnitude;
  }
  return true;
}

}  // namespace

namespace {

// The node field in the top lanes of word (its last column in lane 7, blanks
// below it) when it holds blanks, then one or more digits up to its last
// column; chars as read_node_field_quickly gives them.
bool node_field_word(const char* field, std::size_t width, std::uint64_t& word,
                     std::uint64_t& chars) {
  RIVLOK_ASSERT(width >= 1 && width <= max_quick_integer_field);
  const auto below = static_cast<unsigned>(8 * (8 - width));  // < 64
  const std::uint64_t below_lanes = (std::uint64_t{1} << below) - 1;
  word = (load_little_endian(field, 8) << below) | (lane_ones * ' ' & below_lanes);
  // Blanks, then digits up to the last lane: every lane that is not a digit
  // is a blank and lies below every digit lane.
  const std::uint64_t digits = digit_lanes(word);
  const std::uint64_t others = ~digits & lane_high_bits;
  if (digits == 0 || others != lanes_equal(word, ' ') || others >= (digits & (0U - digits))) {
    return false;
  }
  // The first digit's lane; its text is the number's unless it is a leading
  // zero (a 0 before the last lane).
  const auto first = static_cast<unsigned>(std::countr_zero(digits)) & ~7U;
  const bool leading_zero = ((word >> first) & 0xFFU) == '0' && first != 56;
  chars = leading_zero ? 0 : word;
  return true;
}

}  // namespace

// The two readers are always inlined where the whole program is optimised
// at once (LTO): they are the body of the record loop, and GCC's own measure
// left them calls in some programs (rivlok-split: 5 % more instructions).
template <RecordValues values>
[[gnu::always_inline]] inline bool read_node_field_quickly(const char* field, std::size_t width,
                                                           std::int64_t& node,
                                                           std::uint64_t& chars) {
  std::uint64_t word = 0;
  if (!node_field_word(field, width, word, chars)) {
    return false;
  }
  if (values == RecordValues::for_writing && chars != 0) {
    node = 0;
    return true;
  }
  if (values == RecordValues::for_ranges) {
    chars = 0;
  }
  node = static_cast<std::int64_t>(value_of_8_digits(word & lane_low_nibbles));  // blanks give 0
  return true;
}

template bool read_node_field_quickly<RecordValues::for_writing>(const char*, std::size_t,
                                                                 std::int64_t&, std::uint64_t&);
template bool read_node_field_quickly<RecordValues::for_ranges>(const char*, std::size_t,
                                                                std::int64_t&, std::uint64_t&);
template bool read_node_field_quickly<RecordValues::with_double>(const char*, std::size_t,
                                                                 std::int64_t&, std::uint64_t&);

bool read_value_field_portably(const char* field, QuickValue& value) {
  const FieldLanes lanes = classify_portably(field);
  return read_shaped_value<true, false>(shape_of(lanes), lanes, value);
}

namespace {

FieldLanes classify(const char* field) {
#if defined(RIVLOK_SSE2)
  return classify_sse2(field);
#else
  return classify_portably(field);
#endif
}

// The shape of lanes from shapes, worked out and kept there when it is not
// yet; nullptr when the field holds a character of no kind (the shape
// declines every such field).
const ValueShape* shape_of(const FieldLanes& lanes, ValueShapes& shapes) {
  constexpr std::uint32_t field_lanes = (1U << quick_value_field) - 1;
  if ((lanes.digit | lanes.blank | lanes.point | lanes.sign | lanes.letter) != field_lanes) {
    return nullptr;
  }
  // Blanks are the lanes of no other kind: the other masks are the key.
  const std::uint64_t key =
      (std::uint64_t{1} << 63U) | lanes.digit | (std::uint64_t{lanes.point} << 10U) |
      (std::uint64_t{lanes.minus} << 20U) | (std::uint64_t{lanes.plus} << 30U) |
      (std::uint64_t{lanes.letter} << 40U);
  ValueShape& slot = shapes.slots[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15U) >> 58U)];
  static_assert(value_shape_slots == 64);
  if (slot.key != key) {
    slot = shape_of(lanes);
    slot.key = key;
  }
  return &slot;
}

}  // namespace

template <RecordValues values>
[[gnu::always_inline]] inline bool read_value_field_quickly(const char* field, QuickValue& value,
                                                            ValueShapes& shapes) {
  const FieldLanes lanes = classify(field);
  const ValueShape* const shape = shape_of(lanes, shapes);
  return shape != nullptr &&
         read_shaped_value<values == RecordValues::with_double,
                           values == RecordValues::for_writing>(*shape, lanes, value);
}

template bool read_value_field_quickly<RecordValues::for_writing>(const char*, QuickValue&,
                                                                  ValueShapes&);
template bool read_value_field_quickly<RecordValues::for_ranges>(const char*, QuickValue&,
                                                                 ValueShapes&);
template bool read_value_field_quickly<RecordValues::with_double>(const char*, QuickValue&,
                                                                  ValueShapes&);

}  // namespace rivlok
