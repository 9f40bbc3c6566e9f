// The AVX2 lane helpers that the record line kernels share: the converter's
// line writer and the numbers kernel (record_line_kernel.cpp) and the ranges
// kernel (range_line_kernel.cpp). A line sorted by kind (sort_line), its
// fields' shapes checked all at once (shapes_fit), the fields of a group, a
// value field's digits moved by the shuffles of one table (shuffle_value),
// numbers of digit lanes and a node field's lanes. Internal to those files:
// every definition here is inline, in rivlok::record_lanes.
//
// Only where GCC or Clang targets x86-64 (RIVLOK_WIDE_LINES); the functions
// carry the AVX2, BMI1 and BMI2 target (RIVLOK_WIDE_TARGET) and are called
// only where wide_record_lines_available() (record_line_kernel.h) is true.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/record_line_kernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>  // AVX2, used only where the processor reports it
#define RIVLOK_WIDE_LINES 1
#endif

#ifdef RIVLOK_WIDE_LINES

namespace rivlok::record_lanes {

// The value's 14 columns as the target writes them: seven
// whole digits (10^6 to 10^0), the point, six decimals, then two blanks. A
// value field's digit in column c of its mantissa, whose point (or, without
// one, the mantissa's end) is in column p, is the digit of 10^(p - 1 - c)
// left of the point and of 10^(p - c) right of it; its exponent x moves it to
// 10^(that + x). So (p, x) alone says which column of the field each column
// of the text takes its digit from: one byte shuffle. A column of the field
// that none takes must hold a 0 (beyond the sixth decimal it would need a
// rounding, before 10^6 the value is too wide for the common line).
inline constexpr std::size_t value_columns = 10;
inline constexpr std::size_t point_columns = value_columns + 1;  // p = 0 to 10
inline constexpr std::size_t table_exponents =
    static_cast<std::size_t>(wide_max_exponent) + static_cast<std::size_t>(-wide_min_exponent) + 1;
inline constexpr int whole_columns = 7;
inline constexpr auto whole_lanes = static_cast<std::size_t>(whole_columns);
inline constexpr int decimals = 6;
inline constexpr std::uint8_t no_column = 0x80;  // the shuffle puts a 0 in such a lane

struct Shuffle {
  std::array<std::uint8_t, 16> columns{};  // per text column: the field column of its digit
  std::uint16_t taken = 0;                 // the field columns some text column takes
};

constexpr Shuffle shuffle_for(int point, int exponent) {
  Shuffle shuffle;
  for (int text_column = 0; text_column < 16; ++text_column) {
    shuffle.columns[static_cast<std::size_t>(text_column)] = no_column;
    // 10^place at this column of the text, then in the mantissa.
    int place = 0;
    if (text_column < whole_columns) {
      place = whole_columns - 1 - text_column;
    } else if (text_column > whole_columns && text_column <= whole_columns + decimals) {
      place = whole_columns - text_column;
    } else {
      continue;  // the point and the blanks after the decimals
    }
    place -= exponent;
    const int column = place >= 0 ? point - 1 - place : point - place;
    if (column >= 0 && column < static_cast<int>(value_columns)) {
      shuffle.columns[static_cast<std::size_t>(text_column)] = static_cast<std::uint8_t>(column);
      shuffle.taken = static_cast<std::uint16_t>(shuffle.taken | (1U << column));
    }
  }
  return shuffle;
}

// The table by point column and exponent (index point * table_exponents +
// exponent - wide_min_exponent): the shuffles and, apart, what they take.
inline constexpr std::size_t table_entries = point_columns * table_exponents;

using ShuffleColumns = WideShuffle;

inline constexpr std::array<ShuffleColumns, table_entries> shuffle_columns = [] {
  std::array<ShuffleColumns, table_entries> table{};
  for (std::size_t i = 0; i < table_entries; ++i) {
    table[i].columns = shuffle_for(static_cast<int>(i / table_exponents),
                                   static_cast<int>(i % table_exponents) + wide_min_exponent)
                           .columns;
  }
  return table;
}();

inline constexpr std::array<std::uint16_t, table_entries> shuffle_taken = [] {
  std::array<std::uint16_t, table_entries> table{};
  for (std::size_t i = 0; i < table_entries; ++i) {
    table[i] = shuffle_for(static_cast<int>(i / table_exponents),
                           static_cast<int>(i % table_exponents) + wide_min_exponent)
                   .taken;
  }
  return table;
}();

// The value's places for the ranges: byte lane L of a field's shuffled digits
// holds the digit of 10^(9 - L), lanes 0-2 (10^9 to 10^7) none. The same
// columns as shuffle_columns moved: its text columns 0-6 (10^6 to 10^0) to
// lanes 3-9 and 8-13 (10^-1 to 10^-6) to lanes 10-15, so that the two words
// of the lanes read as numbers (numbers_of_digits) make high * 10^8 + low =
// the value times 10^6.
inline constexpr std::array<ShuffleColumns, table_entries> place_columns = [] {
  std::array<ShuffleColumns, table_entries> table{};
  for (std::size_t i = 0; i < table_entries; ++i) {
    const auto& text = shuffle_columns[i].columns;
    auto& places = table[i].columns;
    for (std::size_t lane = 0; lane < places.size(); ++lane) {
      places[lane] = lane < 3 ? no_column : text[lane < 10 ? lane - 3 : lane - 2];
    }
  }
  return table;
}();

// The tens of a two-digit exponent by the character in column 8 of the value
// field: 10 times its digit, 0 for the letter or a sign there (a one-digit
// exponent).
inline constexpr std::array<std::uint8_t, 256> exponent_tens = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t digit = 0; digit < 10; ++digit) {
    table['0' + digit] = static_cast<std::uint8_t>(10 * digit);
  }
  return table;
}();

// What the shuffled digits (0 to 9, 0 elsewhere) are ORed with: the digits'
// 30 hex, the point, the blanks.
inline constexpr std::array<char, 16> text_fill = {'0', '0', '0', '0', '0', '0', '0', '.',
                                                   '0', '0', '0', '0', '0', '0', ' ', ' '};

// What the text is then XORed with, for a first nonzero whole digit in
// column first (0 to 6; the units are never left out) and the sign: each
// zero before it turns into a blank (30 to 20 hex), the last of them into
// the minus sign (to 2D hex) when negative. Index 7 * negative + first; a
// negative value needs first >= 1.
struct alignas(16) TextFront {
  std::array<std::uint8_t, 16> bits{};
};

inline constexpr std::array<TextFront, 2 * whole_lanes> text_front = [] {
  std::array<TextFront, 2 * whole_lanes> table{};
  for (std::size_t negative = 0; negative < 2; ++negative) {
    for (std::size_t first = 0; first < whole_lanes; ++first) {
      auto& bits = table[negative * whole_lanes + first].bits;
      for (std::size_t column = 0; column < first; ++column) {
        bits[column] = 0x10;
      }
      if (negative == 1 && first >= 1) {
        bits[first - 1] = 0x10 ^ 0x0D;
      }
    }
  }
  return table;
}();

#define RIVLOK_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2")))

inline constexpr std::uint32_t field_bits = (1U << value_columns) - 1;

// A line is looked at in two groups of records, 0-2 and 3-4, each in 64-bit
// masks: bit i for column i counted from the group's first column (three
// records of at most 20 columns fit 64).
inline constexpr std::size_t first_group_records = 3;
static_assert(first_group_records * (max_wide_node_field + value_columns) <= 64);

// Where the fields of a group of records of one node width lie.
struct GroupColumns {
  std::uint64_t node = 0;           // every node column
  std::uint64_t node_last = 0;      // the last column of each node field
  std::uint64_t node_head = 0;      // the columns of a node field before its last 8
  std::uint64_t value = 0;          // every value column
  std::uint64_t value_first = 0;    // the first column of each value field
  std::uint64_t value_last = 0;     // the last column of each value field
  std::uint64_t after_value = 0;    // the column after each value field
  std::uint64_t letter_room = 0;    // columns 6-8 of each value field: where a letter may stand
  std::uint64_t column_6 = 0;       // column 6 of each value field
  std::uint64_t exponent_tail = 0;  // columns 8-9 of each value field
};

constexpr GroupColumns group_columns(std::size_t width, std::size_t records) {
  GroupColumns columns;
  if (width == 0) {
    return columns;  // never asked for
  }
  const std::size_t stride = width + value_columns;
  for (std::size_t k = 0; k < records; ++k) {
    const std::size_t node = k * stride;
    const std::size_t value = node + width;
    for (std::size_t i = 0; i < width; ++i) {
      columns.node |= std::uint64_t{1} << (node + i);
      if (i + max_wide_node_column < width) {
        columns.node_head |= std::uint64_t{1} << (node + i);
      }
    }
    columns.node_last |= std::uint64_t{1} << (value - 1);
    for (std::size_t i = 0; i < value_columns; ++i) {
      columns.value |= std::uint64_t{1} << (value + i);
    }
    columns.value_first |= std::uint64_t{1} << value;
    columns.value_last |= std::uint64_t{1} << (value + value_columns - 1);
    columns.after_value |= std::uint64_t{1} << (value + value_columns);
    columns.letter_room |= std::uint64_t{7} << (value + 6);
    columns.column_6 |= std::uint64_t{1} << (value + 6);
    columns.exponent_tail |= std::uint64_t{3} << (value + 8);
  }
  return columns;
}

// Both groups' columns side by side, as the two 64-bit lanes of a vector:
// the first group (records 0-2) low, the second (records 3-4) high.
using ColumnPair = WideColumnPair;

struct LineColumns {
  ColumnPair node, node_last, node_head, value, value_first, value_last, after_value, letter_room,
      column_6, exponent_tail;
};

constexpr LineColumns line_columns(std::size_t width) {
  const GroupColumns first = group_columns(width, first_group_records);
  const GroupColumns second = group_columns(width, wide_line_records - first_group_records);
  const auto pair = [&](std::uint64_t GroupColumns::*columns) {
    return ColumnPair{{first.*columns, second.*columns}};
  };
  return {pair(&GroupColumns::node),        pair(&GroupColumns::node_last),
          pair(&GroupColumns::node_head),   pair(&GroupColumns::value),
          pair(&GroupColumns::value_first), pair(&GroupColumns::value_last),
          pair(&GroupColumns::after_value), pair(&GroupColumns::letter_room),
          pair(&GroupColumns::column_6),    pair(&GroupColumns::exponent_tail)};
}

template <std::size_t W>
inline constexpr LineColumns columns_of_width = line_columns(W);

// Per mantissa end (0 to 10): 0xFF in the byte lanes of the columns before it.
struct alignas(16) ColumnsBefore {
  std::array<std::uint8_t, 16> lanes{};
};

inline constexpr std::array<ColumnsBefore, value_columns + 1> columns_before = [] {
  std::array<ColumnsBefore, value_columns + 1> table{};
  for (std::size_t end = 0; end <= value_columns; ++end) {
    for (std::size_t lane = 0; lane < end; ++lane) {
      table[end].lanes[lane] = 0xFF;
    }
  }
  return table;
}();

// Every table the records use, in one place: one base address for all.
struct alignas(16) FillText {
  std::array<char, 16> chars{};
};

struct Tables {
  std::array<ShuffleColumns, table_entries> shuffle_columns;
  std::array<TextFront, 2 * whole_lanes> text_front;
  std::array<ColumnsBefore, value_columns + 1> columns_before;
  FillText text_fill;
  std::array<std::uint16_t, table_entries> shuffle_taken;
  std::array<std::uint8_t, 256> exponent_tens;
  std::array<ShuffleColumns, table_entries> place_columns;
};

inline constexpr Tables tables = {shuffle_columns, text_front,    columns_before, {text_fill},
                                  shuffle_taken,   exponent_tens, place_columns};

// A byte in all 32 lanes, for the sorting's comparisons.
struct alignas(32) Lanes32 {
  std::array<char, 32> bytes{};
};

constexpr Lanes32 in_every_lane(char c) {
  Lanes32 lanes;
  for (char& b : lanes.bytes) {
    b = c;
  }
  return lanes;
}

inline constexpr Lanes32 zero_chars = in_every_lane('0');
inline constexpr Lanes32 nines = in_every_lane(9);
inline constexpr Lanes32 blanks = in_every_lane(' ');
inline constexpr Lanes32 points = in_every_lane('.');
inline constexpr Lanes32 minus_chars = in_every_lane('-');
inline constexpr Lanes32 plus_chars = in_every_lane('+');
inline constexpr Lanes32 lower_case = in_every_lane(0x20);
inline constexpr Lanes32 letters_e = in_every_lane('e');

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i lanes_of(const Lanes32& lanes) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.bytes.data()));
}

// The kinds of the characters of a group's columns, one bit each.
struct Kinds {
  std::uint64_t digit = 0;
  std::uint64_t blank = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;  // minus or plus
  std::uint64_t minus = 0;
  std::uint64_t letter = 0;  // E or e
  std::uint64_t zero = 0;    // the digit 0
};

// Up to four 32-byte loads of a line, the unused ones 0.
struct LineBytes {
  __m256i lane[4];
};

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline std::uint64_t bits(__m256i lanes) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))};
}

// The bits of the lanes of is (one per column of the line, from its loads)
// as the masks of both groups: first from column 0, second from column
// second_column on.
template <std::size_t loads, unsigned second_column>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline void group_bits(const LineBytes& is,
                                                                 std::uint64_t& first,
                                                                 std::uint64_t& second) {
  static_assert(loads >= 2 && loads <= 4 && second_column > 0 && second_column < 64);
  const std::uint64_t low = bits(is.lane[0]) | (bits(is.lane[1]) << 32U);
  std::uint64_t high = 0;
  if constexpr (loads > 2) {
    high = bits(is.lane[2]);
  }
  if constexpr (loads > 3) {
    high |= bits(is.lane[3]) << 32U;
  }
  first = low;
  second = (low >> second_column) | (high << (64 - second_column));
}

// The bytes the sorting compares with, loaded once for many lines: made
// opaque to the compiler, which would otherwise build each one again for
// every line (three instructions) rather than keep it or read it from memory.
struct SortLanes {
  __m256i zero, nine, blank, point, minus, plus, lower, e;
};

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i opaque(__m256i lanes) {
  asm("" : "+x"(lanes));
  return lanes;
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline SortLanes sort_lanes() {
  return {opaque(lanes_of(zero_chars)), opaque(lanes_of(nines)),       opaque(lanes_of(blanks)),
          opaque(lanes_of(points)),     opaque(lanes_of(minus_chars)), opaque(lanes_of(plus_chars)),
          opaque(lanes_of(lower_case)), opaque(lanes_of(letters_e))};
}

// The columns of a line of node width W sorted by kind, in both groups.
template <std::size_t W>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline void sort_line(const char* line,
                                                                const SortLanes& c, Kinds& first,
                                                                Kinds& second) {
  constexpr std::size_t loads = (wide_line_records * (W + value_columns) + 31) / 32;
  constexpr auto second_column = static_cast<unsigned>(first_group_records * (W + value_columns));
  // Loads of 32 bytes at 0, 32, ...: up to the columns rounded up to 32,
  // which wide_line_bytes covers.
  static_assert(loads * 32 <= wide_line_bytes(W));
  LineBytes bytes{};
  for (std::size_t i = 0; i < loads; ++i) {
    bytes.lane[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32 * i));
  }
  LineBytes is{};
  for (std::size_t i = 0; i < loads; ++i) {
    const __m256i values = _mm256_sub_epi8(bytes.lane[i], c.zero);
    is.lane[i] = _mm256_cmpeq_epi8(_mm256_min_epu8(values, c.nine), values);
  }
  group_bits<loads, second_column>(is, first.digit, second.digit);
  for (std::size_t i = 0; i < loads; ++i) {
    is.lane[i] = _mm256_cmpeq_epi8(bytes.lane[i], c.zero);
  }
  group_bits<loads, second_column>(is, first.zero, second.zero);
  for (std::size_t i = 0; i < loads; ++i) {
    is.lane[i] = _mm256_cmpeq_epi8(bytes.lane[i], c.blank);
  }
  group_bits<loads, second_column>(is, first.blank, second.blank);
  for (std::size_t i = 0; i < loads; ++i) {
    is.lane[i] = _mm256_cmpeq_epi8(bytes.lane[i], c.point);
  }
  group_bits<loads, second_column>(is, first.point, second.point);
  LineBytes minus{};
  for (std::size_t i = 0; i < loads; ++i) {
    minus.lane[i] = _mm256_cmpeq_epi8(bytes.lane[i], c.minus);
    is.lane[i] = minus.lane[i];
  }
  group_bits<loads, second_column>(is, first.minus, second.minus);
  for (std::size_t i = 0; i < loads; ++i) {
    is.lane[i] = _mm256_or_si256(minus.lane[i], _mm256_cmpeq_epi8(bytes.lane[i], c.plus));
  }
  group_bits<loads, second_column>(is, first.sign, second.sign);
  for (std::size_t i = 0; i < loads; ++i) {
    is.lane[i] = _mm256_cmpeq_epi8(_mm256_or_si256(bytes.lane[i], c.lower), c.e);
  }
  group_bits<loads, second_column>(is, first.letter, second.letter);
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m128i lanes_of(const ColumnPair& columns) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(columns.lanes.data()));
}

[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m128i pair_of(std::uint64_t first,
                                                                 std::uint64_t second) {
  return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

// Whether every field of both groups has a shape taken here, all fields at
// once (a bit shifted up by one stands in the next column). The node fields:
// blanks, then digits to the last column, no leading 0, at most 8 digits.
// The value fields: blanks, then [sign] mantissa [letter [sign] digits] up to
// the last column, where the mantissa holds digits and at most one point and
// ends with a digit or with a point after a digit, and the exponent holds one
// or two digits.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool shapes_fit(const Kinds& first,
                                                                 const Kinds& second,
                                                                 const LineColumns& columns) {
  const __m128i value = lanes_of(columns.value);
  const __m128i node = lanes_of(columns.node);
  const __m128i node_last = lanes_of(columns.node_last);
  const __m128i digit = pair_of(first.digit, second.digit);
  const __m128i blank = pair_of(first.blank, second.blank);
  const __m128i zero = pair_of(first.zero, second.zero);
  const __m128i point = _mm_and_si128(pair_of(first.point, second.point), value);
  const __m128i sign = _mm_and_si128(pair_of(first.sign, second.sign), value);
  const __m128i letter = _mm_and_si128(pair_of(first.letter, second.letter), value);
  const __m128i digit_or_blank = _mm_or_si128(digit, blank);
  // Every column of a kind its field allows.
  __m128i bad = _mm_andnot_si128(
      _mm_or_si128(_mm_or_si128(digit_or_blank, point), _mm_or_si128(sign, letter)), value);
  bad = _mm_or_si128(bad, _mm_andnot_si128(digit_or_blank, node));
  // Node fields: a digit last, no blank after a digit, no leading 0, blanks
  // before the last 8 columns.
  const __m128i node_digits = _mm_and_si128(digit, node);
  const __m128i after_node_digits = _mm_slli_epi64(node_digits, 1);
  bad = _mm_or_si128(bad, _mm_andnot_si128(digit, node_last));
  bad = _mm_or_si128(bad, _mm_and_si128(_mm_and_si128(blank, node), after_node_digits));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(after_node_digits, node_last),
                                           _mm_and_si128(node_digits, zero)));
  bad = _mm_or_si128(bad, _mm_andnot_si128(blank, lanes_of(columns.node_head)));
  // Value fields: no blank after anything else.
  bad = _mm_or_si128(bad, _mm_and_si128(_mm_and_si128(blank, value),
                                        _mm_slli_epi64(_mm_andnot_si128(blank, value), 1)));
  // A sign first of all (after the blanks) or right after the letter. (What
  // follows a sign is held by the rules for blanks, for signs, for what
  // follows the letter and for the mantissa's end.)
  const __m128i value_first = lanes_of(columns.value_first);
  const __m128i after_letter = _mm_slli_epi64(letter, 1);
  bad = _mm_or_si128(
      bad,
      _mm_andnot_si128(
          _mm_or_si128(_mm_or_si128(_mm_slli_epi64(blank, 1), value_first), after_letter), sign));
  // The letter in columns 6-8, then a sign or a digit, then digits to the
  // end; in column 6, a sign after it (no three exponent digits).
  bad = _mm_or_si128(bad, _mm_andnot_si128(lanes_of(columns.letter_room), letter));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(sign, digit), after_letter));
  bad = _mm_or_si128(bad,
                     _mm_andnot_si128(digit, _mm_and_si128(_mm_or_si128(_mm_slli_epi64(letter, 2),
                                                                        _mm_slli_epi64(letter, 3)),
                                                           lanes_of(columns.exponent_tail))));
  bad = _mm_or_si128(
      bad,
      _mm_andnot_si128(sign, _mm_slli_epi64(_mm_and_si128(letter, lanes_of(columns.column_6)), 1)));
  // The mantissa ends (before the letter, or at the field's end) with a
  // digit, or with a point after a digit.
  const __m128i mantissa_end =
      _mm_or_si128(_mm_srli_epi64(letter, 1), lanes_of(columns.value_last));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(digit, point), mantissa_end));
  bad = _mm_or_si128(
      bad, _mm_andnot_si128(digit, _mm_srli_epi64(_mm_and_si128(point, mantissa_end), 1)));
  // At most one point: with a bit set after each field, subtracting the bit
  // of each field's first column clears the lowest bit of each field (the
  // borrow stops there) and leaves every other.
  bad = _mm_or_si128(
      bad, _mm_and_si128(point, _mm_sub_epi64(_mm_or_si128(point, lanes_of(columns.after_value)),
                                              value_first)));
  return _mm_testz_si128(bad, bad) != 0;
}

// What the records of a group take from its kinds, once the shapes fit.
struct GroupFields {
  std::uint64_t point = 0;
  std::uint64_t letter = 0;
  std::uint64_t nonzero = 0;         // the nonzero digits
  std::uint64_t minus = 0;           // a mantissa's minus sign
  std::uint64_t exponent_minus = 0;  // an exponent's minus sign
};

inline GroupFields fields_of(const Kinds& kinds) {
  const std::uint64_t after_letter = kinds.letter << 1U;
  return {kinds.point, kinds.letter, kinds.digit & ~kinds.zero, kinds.minus & ~after_letter,
          kinds.minus & after_letter};
}

// The value field at value_field of a record whose shapes shapes_fit has
// checked (fields: its group's, the field from bit shift on), its digits
// moved by the shuffle of its point column and exponent from the table
// shuffles of tables (laid out as shuffle_columns, taking the same columns): digits holds
// them as 0 to 9, nonzero the mantissa's nonzero digits' columns. Declines
// (false) an exponent outside the table and a nonzero digit in a column the
// shuffle does not take.
template <unsigned shift, std::array<ShuffleColumns, table_entries> Tables::*shuffles>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool shuffle_value(const char* value_field,
                                                                    const GroupFields& fields,
                                                                    const SortLanes& lanes,
                                                                    std::uint32_t& nonzero,
                                                                    __m128i& digits) {
  const auto field = [](std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> shift) & field_bits;
  };
  const std::uint32_t letters = field(fields.letter);
  const std::size_t end = _tzcnt_u64(std::uint64_t{letters} | (1U << value_columns));
  const std::size_t point =
      _tzcnt_u64(std::uint64_t{field(fields.point)} | (std::uint64_t{1} << end));
  // The exponent: its digits in columns 8 and 9 (the letter or a sign in 8
  // counts 0), its sign right after the letter.
  auto entry = static_cast<std::size_t>(-wide_min_exponent);
  if (letters != 0) {
    const std::size_t size = tables.exponent_tens[static_cast<unsigned char>(value_field[8])] +
                             (static_cast<std::size_t>(value_field[9]) - std::size_t{'0'});
    entry = field(fields.exponent_minus) != 0 ? entry - size : entry + size;
  }
  if (entry >= table_exponents) {
    return false;
  }
  entry += point * table_exponents;
  // The mantissa's nonzero digits, every one in a column the text takes.
  nonzero = _bzhi_u32(field(fields.nonzero), static_cast<unsigned>(end));
  if ((nonzero & ~std::uint32_t{tables.shuffle_taken[entry]}) != 0) {
    return false;
  }
  // The mantissa's digits as 0 to 9 (blanks, signs and the point below '0'
  // saturate to 0; the columns from the letter on are cleared), moved.
  const __m128i mantissa = _mm_and_si128(
      _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value_field)),
                    _mm256_castsi256_si128(lanes.zero)),
      _mm_load_si128(reinterpret_cast<const __m128i*>(tables.columns_before[end].lanes.data())));
  digits = _mm_shuffle_epi8(
      mantissa,
      _mm_load_si128(reinterpret_cast<const __m128i*>((tables.*shuffles)[entry].columns.data())));
  return true;
}

// The numbers whose decimal digits are the eight byte lanes (each 0 to 9)
// of each 64-bit lane of digits, byte 0 the most significant: neighbours
// joined in pairs, fours and eights, the lower (more significant) of each
// taking the factor.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i numbers_of_digits(__m256i digits) {
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));  // 10, 1
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));  // 100, 1
  return _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10000)),
                          _mm256_srli_epi64(fours, 32));
}

// The node field of W (at most 8) columns at node_at of a line whose shapes
// shapes_fit has checked: its blanks and digits in the top lanes of a word,
// zeros below them (the blanks count 0; numbers_of_lanes makes the number).
// Reads 8 bytes ending with the field's last column, or from the line's first
// for a first field of fewer columns.
template <std::size_t W, std::size_t node_at>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline std::uint64_t node_lanes_of(const char* line) {
  static_assert(W <= max_wide_node_column);
  std::uint64_t node_chars = 0;
  if constexpr (node_at + W >= sizeof node_chars) {
    constexpr auto before = static_cast<unsigned>(8 * (sizeof node_chars - W));  // 0 to 56
    std::memcpy(&node_chars, line + node_at + W - sizeof node_chars, sizeof node_chars);
    node_chars &= ~((std::uint64_t{1} << before) - 1);
  } else {
    std::memcpy(&node_chars, line + node_at, sizeof node_chars);
    node_chars <<= 8 * (sizeof node_chars - W);
  }
  return node_chars;
}

}  // namespace rivlok::record_lanes

#endif  // RIVLOK_WIDE_LINES
