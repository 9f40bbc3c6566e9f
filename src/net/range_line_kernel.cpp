// The ranges kernel (read_wide_range_lines, rivlok-info's listing): record
// lines folded into the ranges of their nodes and values, the usual way and
// the quick ways of the layouts it keeps, each checked by its columns'
// classes. Declared in record_line_kernel.h, used behind its one check of the
// processor (wide_record_lines_available); the lane helpers it shares with
// the other kernels: record_line_lanes.h.
#include "net/record_line_kernel.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "net/record_line_lanes.h"
#include "text/bits.h"
#include "text/check.h"

namespace rivlok {

#ifdef RIVLOK_WIDE_LINES

namespace {

using namespace record_lanes;
using record_lanes::lanes_of;  // beside the overloads of this file

// The kinds a kept layout's line is checked by, one bit a kind in a byte a
// column: the AND of two lookups of 16, by the character's low nibble and by
// its high one (any other character, a line end among them, has none). A
// blank has the top bit, which the check's blend reads in the column before.
constexpr std::uint8_t class_zero = 0x01;     // the digit 0
constexpr std::uint8_t class_nonzero = 0x02;  // 1 to 9
constexpr std::uint8_t class_point = 0x04;
constexpr std::uint8_t class_minus = 0x08;
constexpr std::uint8_t class_plus = 0x10;
constexpr std::uint8_t class_upper_e = 0x20;
constexpr std::uint8_t class_lower_e = 0x40;
constexpr std::uint8_t class_blank = 0x80;
constexpr std::uint8_t class_digit = class_zero | class_nonzero;

// By low nibble, then by high nibble; both lookups twice, once in each half.
constexpr Lanes32 class_lookup(bool high) {
  Lanes32 lanes;
  for (std::size_t c = 0x20; c < 0x70; ++c) {
    std::uint8_t kind = 0;
    if (c == '0') {
      kind = class_zero;
    } else if (c >= '1' && c <= '9') {
      kind = class_nonzero;
    } else if (c == '.') {
      kind = class_point;
    } else if (c == '-') {
      kind = class_minus;
    } else if (c == '+') {
      kind = class_plus;
    } else if (c == 'E') {
      kind = class_upper_e;
    } else if (c == 'e') {
      kind = class_lower_e;
    } else if (c == ' ') {
      kind = class_blank;
    }
    const std::size_t nibble = high ? c >> 4U : c & 0x0FU;
    lanes.bytes[nibble] = static_cast<char>(static_cast<std::uint8_t>(lanes.bytes[nibble]) | kind);
    lanes.bytes[16 + nibble] = lanes.bytes[nibble];
  }
  return lanes;
}

constexpr Lanes32 class_by_low = class_lookup(false);
constexpr Lanes32 class_by_high = class_lookup(true);
constexpr Lanes32 low_nibbles = in_every_lane(0x0F);

// The lookups hold each kind's bit only where its character has that nibble:
// no other character has a bit (checked for every byte).
constexpr bool classes_are_exact() {
  for (std::size_t c = 0; c < 256; ++c) {
    const auto low = static_cast<std::uint8_t>(c < 0x80 ? class_by_low.bytes[c & 0x0FU] : 0);
    const auto kind = static_cast<std::uint8_t>(low & class_by_high.bytes[c >> 4U]);
    const bool expected = c == '0' || (c >= '1' && c <= '9') || c == '.' || c == '-' || c == '+' ||
                          c == 'E' || c == 'e' || c == ' ';
    if (std::popcount(kind) != (expected ? 1 : 0)) {
      return false;
    }
  }
  return true;
}
static_assert(classes_are_exact());

struct ClassLanes {
  __m256i by_low, by_high, nibbles;
};

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline ClassLanes load_class_lanes() {
  return {opaque(lanes_of(class_by_low)), opaque(lanes_of(class_by_high)),
          opaque(lanes_of(low_nibbles))};
}

// The loads of 32 bytes at 0, 32, ... that classify a line of node width W:
// up to its columns rounded up to 32, which wide_line_bytes(W) covers.
template <std::size_t W>
constexpr std::size_t class_loads = (wide_line_records * (W + value_columns) + 31) / 32;

// 0xFF in the lanes from first on: for the last load, those beyond the
// line's columns.
constexpr Lanes32 lanes_from(std::size_t first) {
  Lanes32 lanes;
  for (std::size_t lane = first; lane < lanes.bytes.size(); ++lane) {
    lanes.bytes[lane] = static_cast<char>(0xFF);
  }
  return lanes;
}

template <std::size_t W>
constexpr Lanes32 beyond_columns = lanes_from(wide_line_records*(W + value_columns) -
                                              32 * (class_loads<W> - 1));

// Whether every column of a line of node width W holds a kind classes take
// there, after the kind in the column before (column 0: after no blank).
template <std::size_t W>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool classes_fit(const char* line,
                                                                  const ClassLanes& c,
                                                                  const WideLineClasses& classes) {
  constexpr std::size_t loads = class_loads<W>;
  static_assert(loads * 32 <= wide_line_bytes(W) && loads * 32 <= wide_class_columns);
  __m256i before = _mm256_setzero_si256();
  __m256i least = _mm256_setzero_si256();
  for (std::size_t i = 0; i < loads; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32 * i));
    const __m256i kinds = _mm256_and_si256(
        _mm256_shuffle_epi8(c.by_low, bytes),
        _mm256_shuffle_epi8(c.by_high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), c.nibbles)));
    // Each column's kinds moved up one column: the lanes' last from the
    // load before (none before the first).
    const __m256i joined = i == 0 ? _mm256_permute2x128_si256(kinds, kinds, 0x08)
                                  : _mm256_permute2x128_si256(before, kinds, 0x21);
    const __m256i previous = _mm256_alignr_epi8(kinds, joined, 15);
    const __m256i taken = _mm256_blendv_epi8(
        _mm256_load_si256(reinterpret_cast<const __m256i*>(classes.after_other.data() + 32 * i)),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(classes.after_blank.data() + 32 * i)),
        previous);
    __m256i fits = _mm256_and_si256(kinds, taken);
    if (i + 1 == loads) {
      fits = _mm256_or_si256(fits, lanes_of(beyond_columns<W>));
    }
    least = i == 0 ? fits : _mm256_min_epu8(least, fits);
    before = kinds;
  }
  return _mm256_testz_si256(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()),
                            _mm256_set1_epi8(-1)) != 0;
}

// The classes of the node fields of a line of node width W: blanks, then
// digits to the last column, a 0 after a blank only there (no leading 0).
template <std::size_t W>
void keep_node_classes(WideLineClasses& classes) {
  for (std::size_t k = 0; k < wide_line_records; ++k) {
    for (std::size_t i = 0; i < W; ++i) {
      const std::size_t column = k * (W + value_columns) + i;
      if (i + 1 == W) {
        classes.after_blank[column] = class_digit;
        classes.after_other[column] = class_digit;
      } else {
        classes.after_blank[column] = class_blank | class_nonzero;
        classes.after_other[column] = i == 0 ? class_blank | class_nonzero : class_digit;
      }
    }
  }
}

// The classes of a value field's column of a front (a run of blanks, then
// at most one minus, then digits and what else front takes): at the field's
// first column anything of front, after a blank too, after anything else no
// blank and no minus.
inline void keep_front_classes(WideLineClasses& classes, std::size_t column, bool first,
                               std::uint8_t front) {
  classes.after_blank[column] = front;
  classes.after_other[column] =
      first ? front : static_cast<std::uint8_t>(front & ~(class_blank | class_minus));
}

inline void keep_classes(WideLineClasses& classes, std::size_t column, std::uint8_t kinds) {
  classes.after_blank[column] = kinds;
  classes.after_other[column] = kinds;
}

// Record k of a line of node width W (at most 8), whose shapes shapes_fit
// has checked (fields: its group's), for the ranges: its value's places
// (place_columns, two words), sign -1 for a mantissa's minus sign and else
// 0. Declines as shuffle_value.
template <std::size_t W, std::size_t k>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool take_record_range(const char* line,
                                                                        const GroupFields& fields,
                                                                        const SortLanes& lanes,
                                                                        __m128i& places,
                                                                        std::int64_t& sign) {
  constexpr std::size_t stride = W + value_columns;
  constexpr std::size_t node_at = k * stride;
  constexpr std::size_t value_at = node_at + W;
  constexpr auto shift =
      static_cast<unsigned>((k < first_group_records ? k : k - first_group_records) * stride + W);
  static_assert(value_at + wide_value_load <= wide_line_bytes(W));
  std::uint32_t nonzero = 0;
  if (!shuffle_value<shift, &Tables::place_columns>(line + value_at, fields, lanes, nonzero,
                                                    places)) {
    return false;
  }
  sign = ((fields.minus >> shift) & field_bits) != 0 ? -1 : 0;
  return true;
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i lanes_min(__m256i a, __m256i b) {
  return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i lanes_max(__m256i a, __m256i b) {
  return _mm256_blendv_epi8(b, a, _mm256_cmpgt_epi64(a, b));
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline std::array<std::int64_t, 4> lanes_of(
    __m256i lanes) {
  alignas(32) std::array<std::int64_t, 4> words{};
  _mm256_store_si256(reinterpret_cast<__m256i*>(words.data()), lanes);
  return words;
}

// The value times 10^6 of the high and low words' numbers (below 10^8 each,
// so below 10^16), with its sign (0 or -1).
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i range_keys(__m256i high, __m256i low,
                                                                    __m256i sign) {
  const __m256i magnitude =
      _mm256_add_epi64(_mm256_mul_epu32(high, _mm256_set1_epi64x(100'000'000)), low);
  return _mm256_sub_epi64(_mm256_xor_si256(magnitude, sign), sign);
}

// The quick ways take records 0-3 as two pairs, 0 and 1 and then 2 and 3,
// each pair's fields in the two halves of one vector; the pairs' words are
// then joined half by half (unpacklo), so that the four lanes hold records
// 0, 2, 1 and 3: quad_lane(k) is record k's lane. (Records 0-2 are of the
// first group, 3 of the second, in either order.)
constexpr std::size_t quad_lane(std::size_t k) {
  constexpr std::array<std::size_t, 4> lanes = {0, 2, 1, 3};
  return lanes[k];
}

// The quick way for the ranges: a line laid out as the line before it.
//
// Within a block the lines nearly always share one layout: each value field
// of fixed point ("%10.4f") with its point in the same column. Once a line of
// such a layout has been taken the usual way, its layout is kept here, and the
// lines after it are checked against it alone: the point where the layout has
// it, and around it the few kinds that may vary (digits, blanks, a minus, a
// node's leading 0). A line that does not fit goes the usual way, which may
// take it and give the next layout.
//
// A layout is kept only when every value field holds no letter and exactly one
// point, at column p of 3 to 8 (1 to 6 decimals, d = 9 - p), so that every
// fitting field is [blanks] [-] [digits] . digits, a shape shapes_fit takes.
// Its mantissa's last eight columns but for the point (the decimals, then the
// whole digits from the units on) are moved by a shuffle of the layout's into
// the lanes of one word, the last digit in lane 7; a whole column before
// those must not hold a digit. The same shuffle moves the columns before the
// point into the other word's lanes, where a minus, if any, stands. Its
// number m is then below 10^8, its value m / 10^d, and its key
// m * 10^(6 - d): an integer below 10^13, the key that take_record_range
// gives for the field (its digits all lie at 10^6 to 10^-6).
constexpr std::size_t point_layout_lanes = 8;
constexpr std::size_t point_layout_first_point = 3;
constexpr std::size_t point_layout_last_point = 8;

using PointLayout = WidePointLayout;

// The layout of a line of node width W that the usual way has taken (kinds:
// its groups' sorted columns), into layout: kept where every field is laid
// out as said above, else not.
template <std::size_t W>
inline void keep_point_layout(const Kinds& first, const Kinds& second, PointLayout& layout) {
  constexpr std::size_t stride = W + value_columns;
  layout.kept = false;
  // A letter in any field: none kept (the cheap answer for lines of other
  // forms, which the usual way takes one after another).
  const auto& values = columns_of_width<W>.value.lanes;
  if (((first.letter & values[0]) | (second.letter & values[1])) != 0) {
    return;
  }
  layout.classes = {};
  keep_node_classes<W>(layout.classes);
  for (std::size_t k = 0; k < wide_line_records; ++k) {
    const Kinds& kinds = k < first_group_records ? first : second;
    const std::size_t shift = (k < first_group_records ? k : k - first_group_records) * stride + W;
    const std::uint64_t field = std::uint64_t{field_bits} << shift;
    if ((kinds.letter & field) != 0 || std::popcount(kinds.point & field) != 1) {
      return;
    }
    const auto point = static_cast<std::size_t>(std::countr_zero(kinds.point & field)) - shift;
    if (point < point_layout_first_point || point > point_layout_last_point) {
      return;
    }
    const std::size_t places = value_columns - 1 - point;  // d
    ShuffleColumns& lanes = layout.mantissa[k];
    lanes.columns.fill(no_column);
    // Digits after the point; before it a front of blanks, a minus and
    // digits, no digit in the columns before the lanes.
    const std::size_t at = k * stride + W;
    std::size_t lane = point_layout_lanes;
    for (std::size_t column = value_columns; column-- > 0;) {
      if (column == point) {
        keep_classes(layout.classes, at + column, class_point);
        continue;
      }
      const bool extra = lane == 0;
      if (!extra) {
        lanes.columns[--lane] = static_cast<std::uint8_t>(column);
      }
      if (column > point) {
        keep_classes(layout.classes, at + column, class_digit);
      } else {
        keep_front_classes(
            layout.classes, at + column, column == 0,
            extra ? class_blank | class_minus : class_blank | class_minus | class_digit);
      }
    }
    // The columns before the point, where a minus may stand, into the
    // other word.
    for (std::size_t column = 0; column < point; ++column) {
      lanes.columns[point_layout_lanes + column] = static_cast<std::uint8_t>(column);
    }
    RIVLOK_ASSERT(places <= static_cast<std::size_t>(decimals));  // point 3 to 8
    const auto power =
        static_cast<std::int64_t>(powers_of_ten_64[static_cast<std::size_t>(decimals) - places]);
    (k < 4 ? layout.powers[quad_lane(k)] : layout.fifth_power) = power;
  }
  layout.kept = true;
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i lanes_of(
    const std::array<std::int64_t, 4>& words) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(words.data()));
}

// Where the 16 bytes of record k's node field (W at most 8) are loaded from:
// from 8 bytes before the field's end, or from the line's first byte where
// the field ends before 8.
template <std::size_t W>
constexpr std::size_t node_load_at(std::size_t k) {
  const std::size_t end = k * (W + value_columns) + W;
  return end >= 8 ? end - 8 : 0;
}

// A node field's text (W at most 8 columns) as a node text: the word whose
// byte i is the field's character i columns before its last, zeros above.
// The node fields the checks take hold blanks (20 hex), then digits (30 to
// 39 hex) without a leading 0, so their node texts order as their nodes (a
// shorter node has a blank where a longer one has a digit): the ranges fold
// them as they are and turn the smallest and largest into nodes at the end.
inline std::int64_t node_of_text(std::uint64_t text) {
  std::int64_t node = 0;
  std::int64_t place = 1;
  for (; text != 0; text >>= 8U) {
    node += static_cast<std::int64_t>(text & 0x0FU) * place;  // a blank's low nibble is 0
    place *= 10;
  }
  return node;
}

// The node text of a node field's lanes as node_lanes_of gives them.
[[gnu::always_inline]] inline std::int64_t node_text_of(std::uint64_t node_lanes) {
  return static_cast<std::int64_t>(__builtin_bswap64(node_lanes));
}

// The shuffle that moves a pair's node fields (records k and k + 1, loaded
// as node_load_at says) into the low word of each half as node texts.
template <std::size_t W, std::size_t k>
constexpr Lanes32 node_pair_shuffle = [] {
  Lanes32 lanes;
  for (std::size_t half = 0; half < 2; ++half) {
    const std::size_t node_at = (k + half) * (W + value_columns);
    const std::size_t from = node_at - node_load_at<W>(k + half);
    for (std::size_t lane = 0; lane < 16; ++lane) {
      lanes.bytes[16 * half + lane] =
          lane < W ? static_cast<char>(from + W - 1 - lane) : static_cast<char>(no_column);
    }
  }
  return lanes;
}();

// Two loads of 16 bytes, at low and at high, as the halves of one vector.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i halves_at(const char* low,
                                                                   const char* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The node texts of records k and k + 1 of a line of node width W, in the
// low words of the halves.
template <std::size_t W, std::size_t k>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i node_pair(const char* line) {
  static_assert(W <= max_wide_node_column);
  static_assert(node_load_at<W>(k + 1) + wide_value_load <=
                wide_line_records * (W + value_columns));
  return _mm256_shuffle_epi8(
      halves_at(line + node_load_at<W>(k), line + node_load_at<W>(k + 1)),
      _mm256_load_si256(reinterpret_cast<const __m256i*>(node_pair_shuffle<W, k>.bytes.data())));
}

// The numbers of the two words of low and of high, their lanes digits 0 to 9.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline std::array<std::int64_t, 4> numbers_of(
    __m128i low, __m128i high) {
  return lanes_of(numbers_of_digits(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1)));
}

// The shuffles of records k and k + 1 side by side.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i shuffle_pair(
    const std::array<ShuffleColumns, wide_line_records>& shuffles, std::size_t k) {
  static_assert(sizeof(ShuffleColumns) == 16);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles[k].columns.data()));
}

// A line of node width W of the kept layout: its first four records' node
// texts and keys (lanes by quad_lane), and the fifth's. False where it does not
// fit: where its classes (kept by keep_point_layout) do not, the shapes said
// above.
template <std::size_t W>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool take_layout_line(
    const char* line, const PointLayout& layout, const SortLanes& lanes,
    const ClassLanes& class_lanes, __m256i& nodes, __m256i& keys, std::int64_t& fifth_node,
    std::int64_t& fifth_key) {
  RIVLOK_ASSERT(layout.kept);
  constexpr std::size_t stride = W + value_columns;
  if (!classes_fit<W>(line, class_lanes, layout.classes)) {
    return false;
  }
  // The fields of records 0-3 moved: the mantissas' words (their digits 0
  // to 9 once '0' is taken away: blanks and a minus below it saturate to 0)
  // and the words of the columns before the points (lanes by quad_lane).
  static_assert(3 * stride + W + wide_value_load <= wide_line_bytes(W));
  const __m256i moved_01 =
      _mm256_shuffle_epi8(halves_at(line + W, line + stride + W), shuffle_pair(layout.mantissa, 0));
  const __m256i moved_23 = _mm256_shuffle_epi8(
      halves_at(line + 2 * stride + W, line + 3 * stride + W), shuffle_pair(layout.mantissa, 2));
  const __m256i mantissas = _mm256_subs_epu8(_mm256_unpacklo_epi64(moved_01, moved_23), lanes.zero);
  nodes = _mm256_unpacklo_epi64(node_pair<W, 0>(line), node_pair<W, 2>(line));
  const __m256i magnitudes =
      _mm256_mul_epu32(numbers_of_digits(mantissas), lanes_of(layout.powers));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i positive = _mm256_cmpeq_epi64(
      _mm256_cmpeq_epi8(_mm256_unpackhi_epi64(moved_01, moved_23), lanes.minus), zero);
  keys = _mm256_blendv_epi8(_mm256_sub_epi64(zero, magnitudes), magnitudes, positive);
  // Record 4: its field moved, the same two words.
  constexpr std::size_t fifth_at = 4 * stride;
  static_assert(fifth_at + W + wide_value_load <= wide_line_bytes(W));
  const __m128i fifth_moved = _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + fifth_at + W)),
      _mm_load_si128(reinterpret_cast<const __m128i*>(layout.mantissa[4].columns.data())));
  const std::array<std::int64_t, 4> fifth =
      numbers_of(_mm_subs_epu8(_mm_move_epi64(fifth_moved), _mm256_castsi256_si128(lanes.zero)),
                 _mm_setzero_si128());
  fifth_node = node_text_of(node_lanes_of<W, fifth_at>(line));
  const std::int64_t magnitude = fifth[0] * layout.fifth_power;
  const bool negative =
      _mm_testz_si128(_mm_cmpeq_epi8(fifth_moved, _mm256_castsi256_si128(lanes.minus)),
                      _mm_set_epi64x(-1, 0)) == 0;
  fifth_key = negative ? -magnitude : magnitude;
  return true;
}

// The quick way for lines of exponent form ("%10.4E", "%10.3E"): every value
// field with its letter in the same column e (6 to 8, as shapes_fit allows),
// and either a sign after every letter or after none, then the exponent's
// digits to the field's end. The point may move from field to field (a
// minus before the mantissa moves it one column right): the mantissa is
// [blanks] [-] [digits] . [digits] before the letter, with exactly one
// point, in column p of 1 to 10 - e (before e - 1: so it ends with a
// digit). The shuffle of the layout moves the mantissa's columns into lanes
// 8 - e to 7 of one word (the point into lane q = 8 - e + p) and the
// exponent's digits into the top lanes of the other; the lanes before the
// point are then moved up one over it, so that the word's lanes hold the
// mantissa's digits without the point, its last in lane 7. With m and x the
// words' numbers, the field's value is m * 10^(x - (e - 1 - p)) and its key
// m * 10^(x + q - 1), taken where x + q - 1 is 0 to 7 (10^k below 2^32; m
// has at most seven digits) and the key below 10^13: the key
// take_record_range gives.
constexpr std::size_t exponent_powers = 8;  // 10^0 to 10^7

struct ExponentShuffles {
  ShuffleColumns columns{};  // the field's columns into lanes
  std::uint32_t points = 0;  // bit p: a point in column p is taken
};

constexpr ExponentShuffles exponent_shuffles(std::size_t letter, bool sign) {
  ExponentShuffles shuffles;
  auto& lanes = shuffles.columns.columns;
  for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
    lanes[lane] = lane + letter >= point_layout_lanes && lane < point_layout_lanes
                      ? static_cast<std::uint8_t>(lane + letter - point_layout_lanes)
                      : no_column;
  }
  lanes[15] = static_cast<std::uint8_t>(value_columns - 1);
  if (letter + (sign ? 3 : 2) < value_columns) {
    lanes[14] = static_cast<std::uint8_t>(value_columns - 2);
  }
  if (sign) {
    lanes[point_layout_lanes] = static_cast<std::uint8_t>(letter + 1);
  }
  for (std::size_t point = 1; point < letter && point + letter <= value_columns; ++point) {
    shuffles.points |= 1U << point;
  }
  return shuffles;
}

// Whether no point column taken is the mantissa's last (the classes count
// on it).
constexpr bool point_before_last(const ExponentShuffles& shuffles, std::size_t letter) {
  return (shuffles.points >> (letter - 1)) == 0;
}

// By letter column 6 to 8 (index e - 6) and, within, without and with a sign.
constexpr std::size_t first_letter_column = 6;
constexpr std::array<ExponentShuffles, 6> exponent_tables = {
    exponent_shuffles(6, false), exponent_shuffles(6, true),  exponent_shuffles(7, false),
    exponent_shuffles(7, true),  exponent_shuffles(8, false), exponent_shuffles(8, true)};
static_assert(point_before_last(exponent_tables[0], 6) &&
              point_before_last(exponent_tables[1], 6) &&
              point_before_last(exponent_tables[2], 7) &&
              point_before_last(exponent_tables[3], 7) &&
              point_before_last(exponent_tables[4], 8) && point_before_last(exponent_tables[5], 8));

using ExponentLayout = WideExponentLayout;

// The exponent layout of a line of node width W that the usual way has
// taken (kinds: its groups' sorted columns; line: its text), into layout:
// kept where every field is laid out as said above, else not.
template <std::size_t W>
inline void keep_exponent_layout(const char* line, const Kinds& first, const Kinds& second,
                                 ExponentLayout& layout) {
  constexpr std::size_t stride = W + value_columns;
  static_assert(wide_line_records * stride <= wide_class_columns);
  layout.kept = false;
  const Kinds& head = first;
  const auto letter_bits = static_cast<std::uint32_t>(head.letter >> W) & field_bits;
  if (std::popcount(letter_bits) != 1) {
    return;
  }
  const auto letter = static_cast<std::size_t>(std::countr_zero(letter_bits));
  const bool sign = ((head.sign >> (W + letter + 1)) & 1U) != 0;
  if (letter < first_letter_column || letter > 8) {
    return;
  }
  // Every field's letter in that column and a sign after each or none, first
  // of all (nothing kept changed before).
  std::array<std::uint64_t, 2> letters{};
  for (std::size_t k = 0; k < wide_line_records; ++k) {
    const std::size_t shift = (k < first_group_records ? k : k - first_group_records) * stride + W;
    letters[k < first_group_records ? 0 : 1] |= std::uint64_t{1} << (shift + letter);
  }
  const auto& values = columns_of_width<W>.value.lanes;
  const std::uint64_t signs_0 = first.sign & (letters[0] << 1U);
  const std::uint64_t signs_1 = second.sign & (letters[1] << 1U);
  if ((first.letter & values[0]) != letters[0] || (second.letter & values[1]) != letters[1] ||
      (sign ? signs_0 != letters[0] << 1U || signs_1 != letters[1] << 1U
            : (signs_0 | signs_1) != 0)) {
    return;
  }
  layout.classes = {};
  keep_node_classes<W>(layout.classes);
  const std::size_t shuffles = (letter - first_letter_column) * 2 + (sign ? 1 : 0);
  const std::uint32_t taken_points = exponent_tables[shuffles].points;
  for (std::size_t k = 0; k < wide_line_records; ++k) {
    // The mantissa a front of blanks, a minus, digits and a point in a
    // column the shuffles take; the letter as this line has it, the sign
    // (+ or -), the exponent's digits.
    const std::size_t at = k * stride + W;
    for (std::size_t column = 0; column < letter; ++column) {
      const bool taken = ((taken_points >> column) & 1U) != 0;
      keep_front_classes(layout.classes, at + column, column == 0,
                         static_cast<std::uint8_t>(class_blank | class_minus | class_digit |
                                                   (taken ? class_point : 0)));
    }
    keep_classes(layout.classes, at + letter,
                 line[at + letter] == 'e' ? class_lower_e : class_upper_e);
    for (std::size_t column = letter + 1; column < value_columns; ++column) {
      keep_classes(layout.classes, at + column,
                   sign && column == letter + 1 ? class_plus | class_minus : class_digit);
    }
  }
  layout.shuffles = shuffles;
  layout.letter_column = letter;
  layout.kept = true;
}

// The fields of the kept exponent layout as the layout's shuffle moves them
// (text), a mantissa in each word where mantissa_words holds 1 and else the
// exponent's digits (0 there): their digits, the mantissas' without the
// point (see above), each mantissa's point lane (0 elsewhere), and all ones
// in the words of a mantissa with exactly one point (0 elsewhere). A
// mantissa without a point is taken as though all its lanes came before
// one, of no use but to be declined.
struct Mantissas {
  __m256i digits;
  __m256i point_lane;
  __m256i one_point;
};

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline Mantissas mantissas_of(__m256i text,
                                                                        const SortLanes& lanes,
                                                                        __m256i mantissa_words) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i point = _mm256_cmpeq_epi8(text, lanes.point);
  // The lowest point's lowest bit, and below it the lanes before it.
  const __m256i lowest = _mm256_and_si256(point, _mm256_sub_epi64(zero, point));
  const __m256i before = _mm256_sub_epi64(lowest, mantissa_words);
  const __m256i digits = _mm256_subs_epu8(text, lanes.zero);
  // Exactly one point: its lanes' bits those of the lowest's lane alone.
  const __m256i one_point = _mm256_andnot_si256(
      _mm256_cmpeq_epi64(point, zero),
      _mm256_cmpeq_epi64(point, _mm256_sub_epi64(_mm256_slli_epi64(lowest, 8), lowest)));
  const __m256i ones = _mm256_set1_epi8(1);
  return {_mm256_or_si256(_mm256_slli_epi64(_mm256_and_si256(digits, before), 8),
                          _mm256_andnot_si256(before, digits)),
          _mm256_sad_epu8(_mm256_and_si256(before, ones), zero), one_point};
}

struct alignas(32) PowerLanes {
  std::array<std::uint32_t, exponent_powers> powers{};
};

constexpr PowerLanes exponent_power_lanes = {
    {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000}};

// The largest key the quick ways give: below 10^13 (see range_key_value).
constexpr std::int64_t most_key = 9'999'999'999'999;

// A line of node width W of the kept exponent layout: its first four
// records' node texts and keys (lanes by quad_lane), and the fifth's. False where it does
// not fit, or a key's power or size is beyond the above.
template <std::size_t W>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool take_exponent_line(
    const char* line, const ExponentLayout& layout, const SortLanes& lanes,
    const ClassLanes& class_lanes, __m256i& nodes, __m256i& keys, std::int64_t& fifth_node,
    std::int64_t& fifth_key) {
  RIVLOK_ASSERT(layout.kept && layout.shuffles < exponent_tables.size());
  if (!classes_fit<W>(line, class_lanes, layout.classes)) {
    return false;
  }
  const __m128i columns = _mm_load_si128(
      reinterpret_cast<const __m128i*>(exponent_tables[layout.shuffles].columns.columns.data()));
  const __m256i pair_columns = _mm256_broadcastsi128_si256(columns);
  // The fields of records 0-3 moved (lanes by quad_lane): the mantissas'
  // words and the exponents' (with the sign in lane 8).
  constexpr std::size_t stride = W + value_columns;
  static_assert(3 * stride + W + wide_value_load <= wide_line_bytes(W));
  const __m256i moved_01 =
      _mm256_shuffle_epi8(halves_at(line + W, line + stride + W), pair_columns);
  const __m256i moved_23 =
      _mm256_shuffle_epi8(halves_at(line + 2 * stride + W, line + 3 * stride + W), pair_columns);
  const __m256i mantissa_text = _mm256_unpacklo_epi64(moved_01, moved_23);
  const __m256i exponent_text = _mm256_unpackhi_epi64(moved_01, moved_23);
  const Mantissas mantissas = mantissas_of(mantissa_text, lanes, _mm256_set1_epi64x(1));
  nodes = _mm256_unpacklo_epi64(node_pair<W, 0>(line), node_pair<W, 2>(line));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi64x(-1);
  // The exponents' digits in lanes 14 and 15, so the top pair of each word.
  const __m256i exponents = _mm256_srli_epi64(
      _mm256_maddubs_epi16(_mm256_subs_epu8(exponent_text, lanes.zero), _mm256_set1_epi16(0x010A)),
      48);
  const __m256i exponent_positive =
      _mm256_cmpeq_epi64(_mm256_cmpeq_epi8(exponent_text, lanes.minus), zero);
  const __m256i power = _mm256_add_epi64(
      _mm256_add_epi64(
          _mm256_blendv_epi8(_mm256_sub_epi64(zero, exponents), exponents, exponent_positive),
          mantissas.point_lane),
      ones);
  const __m256i magnitudes = _mm256_mul_epu32(
      numbers_of_digits(mantissas.digits),
      _mm256_permutevar8x32_epi32(
          _mm256_load_si256(reinterpret_cast<const __m256i*>(exponent_power_lanes.powers.data())),
          power));
  const __m256i beyond =
      _mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi64x(exponent_powers - 1), power),
                      _mm256_cmpgt_epi64(magnitudes, _mm256_set1_epi64x(most_key)));
  const __m256i positive = _mm256_cmpeq_epi64(_mm256_cmpeq_epi8(mantissa_text, lanes.minus), zero);
  keys = _mm256_blendv_epi8(_mm256_sub_epi64(zero, magnitudes), magnitudes, positive);
  // Record 4: [mantissa, exponent] moved, its numbers and its node text.
  constexpr std::size_t fifth_at = 4 * stride;
  static_assert(fifth_at + W + wide_value_load <= wide_line_bytes(W));
  const __m256i fifth_text = _mm256_inserti128_si256(
      zero,
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + fifth_at + W)),
                       columns),
      0);
  const Mantissas fifth_mantissa = mantissas_of(fifth_text, lanes, _mm256_set_epi64x(0, 0, 0, 1));
  // Bit 0: no minus in the mantissa, bit 1 none in the exponent's sign.
  const int fifth_positive = _mm256_movemask_pd(
      _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_cmpeq_epi8(fifth_text, lanes.minus), zero)));
  const std::array<std::int64_t, 4> numbers = lanes_of(numbers_of_digits(fifth_mantissa.digits));
  const std::array<std::int64_t, 3> fifth = {node_text_of(node_lanes_of<W, fifth_at>(line)),
                                             numbers[0], numbers[1]};
  const std::int64_t fifth_power = ((fifth_positive & 2) == 0 ? -fifth[2] : fifth[2]) +
                                   _mm256_cvtsi256_si32(fifth_mantissa.point_lane) - 1;
  if (_mm256_testc_si256(_mm256_andnot_si256(beyond, mantissas.one_point), ones) == 0 ||
      _mm256_testc_si256(fifth_mantissa.one_point, _mm256_set_epi64x(0, 0, 0, -1)) == 0 ||
      fifth_power < 0 || fifth_power >= static_cast<std::int64_t>(exponent_powers)) {
    return false;
  }
  RIVLOK_ASSERT(fifth_power >= 0 &&
                static_cast<std::size_t>(fifth_power) < exponent_power_lanes.powers.size());
  const std::int64_t magnitude =
      fifth[1] * exponent_power_lanes.powers[static_cast<std::size_t>(fifth_power)];
  if (magnitude > most_key) {
    return false;
  }
  fifth_node = fifth[0];
  fifth_key = (fifth_positive & 1) == 0 ? -magnitude : magnitude;
  return true;
}

// A line's end: the size of the line of columns columns at line with its
// LF or CR LF right after them, or 0 for a line of any other end.
[[gnu::always_inline]] inline std::size_t line_size(const char* line, std::size_t columns) {
  if (line[columns] == '\n') {
    return columns + 1;
  }
  return line[columns] == '\r' && line[columns + 1] == '\n' ? columns + 2 : 0;
}

// The ranges of lines folded so far: the first four records' node texts
// and keys in the lanes of vectors, the fifth's beside them; into ranges at
// the end.
struct RangeFold {
  __m256i node_min;
  __m256i node_max;
  __m256i key_min;
  __m256i key_max;
  WideRanges fifth;  // its nodes as node texts
};

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline RangeFold start_fold() {
  const WideRanges none;
  return {_mm256_set1_epi64x(none.node_min), _mm256_set1_epi64x(none.node_max),
          _mm256_set1_epi64x(none.key_min), _mm256_set1_epi64x(none.key_max), none};
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline void fold_line(RangeFold& fold, __m256i nodes,
                                                                __m256i keys,
                                                                std::int64_t fifth_node,
                                                                std::int64_t fifth_key) {
  fold.node_min = lanes_min(fold.node_min, nodes);
  fold.node_max = lanes_max(fold.node_max, nodes);
  fold.key_min = lanes_min(fold.key_min, keys);
  fold.key_max = lanes_max(fold.key_max, keys);
  fold.fifth.node_min = std::min(fold.fifth.node_min, fifth_node);
  fold.fifth.node_max = std::max(fold.fifth.node_max, fifth_node);
  fold.fifth.key_min = std::min(fold.fifth.key_min, fifth_key);
  fold.fifth.key_max = std::max(fold.fifth.key_max, fifth_key);
}

// The ranges of the lines folded (none: as start_fold left them, so no node
// text is turned into a node) joined with ranges.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline void finish_fold(const RangeFold& fold,
                                                                  WideRanges& ranges) {
  const std::array<std::int64_t, 4> node_low = lanes_of(fold.node_min);
  const std::array<std::int64_t, 4> node_high = lanes_of(fold.node_max);
  const std::array<std::int64_t, 4> key_low = lanes_of(fold.key_min);
  const std::array<std::int64_t, 4> key_high = lanes_of(fold.key_max);
  const WideRanges& fifth = fold.fifth;
  const WideRanges none;
  const std::int64_t text_min =
      std::min({fifth.node_min, node_low[0], node_low[1], node_low[2], node_low[3]});
  const std::int64_t text_max =
      std::max({fifth.node_max, node_high[0], node_high[1], node_high[2], node_high[3]});
  if (text_min != none.node_min) {
    ranges.node_min = std::min(ranges.node_min, node_of_text(static_cast<std::uint64_t>(text_min)));
  }
  if (text_max != none.node_max) {
    ranges.node_max = std::max(ranges.node_max, node_of_text(static_cast<std::uint64_t>(text_max)));
  }
  ranges.key_min =
      std::min({ranges.key_min, fifth.key_min, key_low[0], key_low[1], key_low[2], key_low[3]});
  ranges.key_max =
      std::max({ranges.key_max, fifth.key_max, key_high[0], key_high[1], key_high[2], key_high[3]});
}

// The usual way for the ranges: a line of node width W sorted by kind, its
// shapes checked (shapes_fit) and each record's places taken by its point
// column and exponent from the table: its first four records' node texts and
// keys (lanes by quad_lane), and the fifth's; the line's layouts then kept in
// layouts where it has them. False where the line has no shape taken here.
template <std::size_t W>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool take_usual_line(
    const char* line, const SortLanes& lanes, WideRangeLayouts& layouts, __m256i& nodes,
    __m256i& keys, std::int64_t& fifth_node, std::int64_t& fifth_key) {
  Kinds first_kinds;
  Kinds second_kinds;
  sort_line<W>(line, lanes, first_kinds, second_kinds);
  if (!shapes_fit(first_kinds, second_kinds, columns_of_width<W>)) {
    return false;
  }
  const GroupFields first = fields_of(first_kinds);
  const GroupFields second = fields_of(second_kinds);
  // Each record's places (two words) and sign; records 0-3 then joined
  // in registers as the quick ways join them (lanes by quad_lane).
  __m128i places_0;
  __m128i places_1;
  __m128i places_2;
  __m128i places_3;
  __m128i places_4;
  std::array<std::int64_t, wide_line_records> signs{};
  if (!take_record_range<W, 0>(line, first, lanes, places_0, signs[0]) ||
      !take_record_range<W, 1>(line, first, lanes, places_1, signs[1]) ||
      !take_record_range<W, 2>(line, first, lanes, places_2, signs[2]) ||
      !take_record_range<W, 3>(line, second, lanes, places_3, signs[3]) ||
      !take_record_range<W, 4>(line, second, lanes, places_4, signs[4])) {
    return false;
  }
  nodes = _mm256_unpacklo_epi64(node_pair<W, 0>(line), node_pair<W, 2>(line));
  const __m256i places_01 = _mm256_inserti128_si256(_mm256_castsi128_si256(places_0), places_1, 1);
  const __m256i places_23 = _mm256_inserti128_si256(_mm256_castsi128_si256(places_2), places_3, 1);
  keys = range_keys(numbers_of_digits(_mm256_unpacklo_epi64(places_01, places_23)),
                    numbers_of_digits(_mm256_unpackhi_epi64(places_01, places_23)),
                    _mm256_set_epi64x(signs[3], signs[1], signs[2], signs[0]));
  // Record 4: [high, low].
  const std::array<std::int64_t, 4> fifth = numbers_of(places_4, _mm_setzero_si128());
  fifth_node = node_text_of(node_lanes_of<W, (wide_line_records - 1) * (W + value_columns)>(line));
  fifth_key = ((fifth[0] * 100'000'000 + fifth[1]) ^ signs[4]) - signs[4];
  keep_point_layout<W>(first_kinds, second_kinds, layouts.point);
  keep_exponent_layout<W>(line, first_kinds, second_kinds, layouts.exponent);
  return true;
}

// The usual way over the lines of node width W from line on, while no
// layout is kept and a line is taken (at most most_lines lines, none
// beginning after last_line, the last line that has wide_line_bytes(W)
// readable from its first byte), folded into ranges: the lines and bytes
// taken. Out of line, called once for a run of such lines (a block's first
// line, or the lines of no layout one after another): inlined into the quick
// ways' loop it left that loop short of vector registers, its values stored
// to the stack and loaded back each line.
template <std::size_t W>
[[gnu::noinline]] RIVLOK_WIDE_TARGET NumberLines
take_usual_lines(const char* line, const char* last_line, std::size_t most_lines,
                 const SortLanes& lanes, WideRanges& ranges, WideRangeLayouts& layouts) {
  constexpr std::size_t columns = wide_line_records * (W + value_columns);
  const char* const first = line;
  std::size_t lines = 0;
  RangeFold fold = start_fold();
  while (line <= last_line && lines < most_lines && !layouts.point.kept && !layouts.exponent.kept) {
    const std::size_t size = line_size(line, columns);
    __m256i nodes;
    __m256i keys;
    std::int64_t fifth_node = 0;
    std::int64_t fifth_key = 0;
    if (size == 0 ||
        !take_usual_line<W>(line, lanes, layouts, nodes, keys, fifth_node, fifth_key)) {
      break;
    }
    fold_line(fold, nodes, keys, fifth_node, fifth_key);
    line += size;
    ++lines;
  }
  finish_fold(fold, ranges);
  return {static_cast<std::size_t>(line - first), lines};
}

// read_wide_range_lines for node width W. A line of a kept layout is taken
// the quick way; where none is kept, or a line does not fit the one kept
// (which is then dropped), the usual way takes the lines from there on
// while it keeps none (take_usual_lines), and the quick way goes on with the
// layout it keeps.
template <std::size_t W>
RIVLOK_WIDE_TARGET NumberLines read_range_lines(std::span<const char> source,
                                                std::size_t most_lines, WideRanges& ranges,
                                                WideRangeLayouts& layouts) {
  constexpr std::size_t columns = wide_line_records * (W + value_columns);
  constexpr std::size_t view = wide_line_bytes(W);
  static_assert(columns + 2 <= view);
  if (source.size() < view) {
    return {};
  }
  const char* const last_line = source.data() + (source.size() - view);
  const char* line = source.data();
  std::size_t lines = 0;
  const SortLanes lanes = sort_lanes();
  if (layouts.node_width != W) {
    layouts = WideRangeLayouts{};
    layouts.node_width = W;
  }
  PointLayout& layout = layouts.point;
  ExponentLayout& exponent_layout = layouts.exponent;
  const ClassLanes class_lanes = load_class_lanes();
  RangeFold fold = start_fold();
  // The lines the quick way take_line takes, one after another while the
  // kept layout (kept) fits them, folded: false where a line's end is
  // neither LF nor CR LF right after its columns (the lines stop there).
  const auto quick_lines = [&](bool& kept, const auto& take_line) RIVLOK_WIDE_TARGET {
    while (line <= last_line && lines < most_lines) {
      RIVLOK_ASSERT(static_cast<std::size_t>(source.data() + source.size() - line) >= view);
      // The line's end as line_size reads it, written out (with line_size
      // this loop compiled to more instructions a line).
      std::size_t size = columns + 1;
      if (line[columns] != '\n') {
        if (line[columns] != '\r' || line[columns + 1] != '\n') {
          return false;
        }
        size = columns + 2;
      }
      __m256i nodes;
      __m256i keys;
      std::int64_t fifth_node = 0;
      std::int64_t fifth_key = 0;
      if (!take_line(nodes, keys, fifth_node, fifth_key)) {
        kept = false;
        break;
      }
      fold_line(fold, nodes, keys, fifth_node, fifth_key);
      line += size;
      ++lines;
    }
    return true;
  };
  while (line <= last_line && lines < most_lines) {
    // A layout that a line does not fit is dropped: the usual way then takes
    // the line and may keep its layout (so that lines of no layout cost one
    // look at their letters each, not a quick way's checks too).
    if (layout.kept) {
      if (!quick_lines(layout.kept, [&](__m256i& nodes, __m256i& keys, std::int64_t& fifth_node,
                                        std::int64_t& fifth_key) RIVLOK_WIDE_TARGET {
            return take_layout_line<W>(line, layout, lanes, class_lanes, nodes, keys, fifth_node,
                                       fifth_key);
          })) {
        break;
      }
      continue;
    }
    if (exponent_layout.kept) {
      if (!quick_lines(exponent_layout.kept,
                       [&](__m256i& nodes, __m256i& keys, std::int64_t& fifth_node,
                           std::int64_t& fifth_key) RIVLOK_WIDE_TARGET {
                         return take_exponent_line<W>(line, exponent_layout, lanes, class_lanes,
                                                      nodes, keys, fifth_node, fifth_key);
                       })) {
        break;
      }
      continue;
    }
    RIVLOK_ASSERT(static_cast<std::size_t>(source.data() + source.size() - line) >= view);
    const NumberLines run =
        take_usual_lines<W>(line, last_line, most_lines - lines, lanes, ranges, layouts);
    line += run.read;
    lines += run.lines;
    if (!layout.kept && !exponent_layout.kept) {
      break;  // a line declined, or the end of what may be read
    }
  }
  finish_fold(fold, ranges);
  return {static_cast<std::size_t>(line - source.data()), lines};
}

}  // namespace

NumberLines read_wide_range_lines(std::span<const char> source, std::size_t node_width,
                                  std::size_t most_lines, WideRanges& ranges) {
  WideRangeLayouts layouts;
  return read_wide_range_lines(source, node_width, most_lines, ranges, layouts);
}

NumberLines read_wide_range_lines(std::span<const char> source, std::size_t node_width,
                                  std::size_t most_lines, WideRanges& ranges,
                                  WideRangeLayouts& layouts) {
  RIVLOK_ASSERT(wide_record_lines_available() && node_width >= 1 &&
                node_width <= max_wide_node_column);
  switch (node_width) {
    case 1:
      return read_range_lines<1>(source, most_lines, ranges, layouts);
    case 2:
      return read_range_lines<2>(source, most_lines, ranges, layouts);
    case 3:
      return read_range_lines<3>(source, most_lines, ranges, layouts);
    case 4:
      return read_range_lines<4>(source, most_lines, ranges, layouts);
    case 5:
      return read_range_lines<5>(source, most_lines, ranges, layouts);
    case 6:
      return read_range_lines<6>(source, most_lines, ranges, layouts);
    case 7:
      return read_range_lines<7>(source, most_lines, ranges, layouts);
    default:
      return read_range_lines<8>(source, most_lines, ranges, layouts);
  }
}

#else

NumberLines read_wide_range_lines(std::span<const char> /*source*/, std::size_t /*node_width*/,
                                  std::size_t /*most_lines*/, WideRanges& /*ranges*/) {
  RIVLOK_ASSERT(false);  // wide_record_lines_available() is false here
  return {};
}

NumberLines read_wide_range_lines(std::span<const char> /*source*/, std::size_t /*node_width*/,
                                  std::size_t /*most_lines*/, WideRanges& /*ranges*/,
                                  WideRangeLayouts& /*layouts*/) {
  RIVLOK_ASSERT(false);  // wide_record_lines_available() is false here
  return {};
}

#endif

}  // namespace rivlok
