#include "net/record_line_kernel.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/bits.h"
#include "text/check.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>  // AVX2, used only where the processor reports it
#define RIVLOK_WIDE_LINES 1
#endif

namespace rivlok {

#ifdef RIVLOK_WIDE_LINES

namespace {

// The value's 14 columns as the target writes them: seven
// whole digits (10^6 to 10^0), the point, six decimals, then two blanks. A
// value field's digit in column c of its mantissa, whose point (or, without
// one, the mantissa's end) is in column p, is the digit of 10^(p - 1 - c)
// left of the point and of 10^(p - c) right of it; its exponent x moves it to
// 10^(that + x). So (p, x) alone says which column of the field each column
// of the text takes its digit from: one byte shuffle. A column of the field
// that none takes must hold a 0 (beyond the sixth decimal it would need a
// rounding, before 10^6 the value is too wide for the common line).
constexpr std::size_t value_columns = 10;
constexpr std::size_t point_columns = value_columns + 1;  // p = 0 to 10
constexpr std::size_t table_exponents =
    static_cast<std::size_t>(wide_max_exponent) + static_cast<std::size_t>(-wide_min_exponent) + 1;
constexpr int whole_columns = 7;
constexpr auto whole_lanes = static_cast<std::size_t>(whole_columns);
constexpr int decimals = 6;
constexpr std::uint8_t no_column = 0x80;  // the shuffle puts a 0 in such a lane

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
constexpr std::size_t table_entries = point_columns * table_exponents;

using ShuffleColumns = WideShuffle;

constexpr std::array<ShuffleColumns, table_entries> shuffle_columns = [] {
  std::array<ShuffleColumns, table_entries> table{};
  for (std::size_t i = 0; i < table_entries; ++i) {
    table[i].columns = shuffle_for(static_cast<int>(i / table_exponents),
                                   static_cast<int>(i % table_exponents) + wide_min_exponent)
                           .columns;
  }
  return table;
}();

constexpr std::array<std::uint16_t, table_entries> shuffle_taken = [] {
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
constexpr std::array<ShuffleColumns, table_entries> place_columns = [] {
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
constexpr std::array<std::uint8_t, 256> exponent_tens = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t digit = 0; digit < 10; ++digit) {
    table['0' + digit] = static_cast<std::uint8_t>(10 * digit);
  }
  return table;
}();

// What the shuffled digits (0 to 9, 0 elsewhere) are ORed with: the digits'
// 30 hex, the point, the blanks.
constexpr std::array<char, 16> text_fill = {'0', '0', '0', '0', '0', '0', '0', '.',
                                            '0', '0', '0', '0', '0', '0', ' ', ' '};

// What the text is then XORed with, for a first nonzero whole digit in
// column first (0 to 6; the units are never left out) and the sign: each
// zero before it turns into a blank (30 to 20 hex), the last of them into
// the minus sign (to 2D hex) when negative. Index 7 * negative + first; a
// negative value needs first >= 1.
struct alignas(16) TextFront {
  std::array<std::uint8_t, 16> bits{};
};

constexpr std::array<TextFront, 2 * whole_lanes> text_front = [] {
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

constexpr std::uint32_t field_bits = (1U << value_columns) - 1;

// A line is looked at in two groups of records, 0-2 and 3-4, each in 64-bit
// masks: bit i for column i counted from the group's first column (three
// records of at most 20 columns fit 64).
constexpr std::size_t first_group_records = 3;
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
constexpr LineColumns columns_of_width = line_columns(W);

// Per mantissa end (0 to 10): 0xFF in the byte lanes of the columns before it.
struct alignas(16) ColumnsBefore {
  std::array<std::uint8_t, 16> lanes{};
};

constexpr std::array<ColumnsBefore, value_columns + 1> columns_before = [] {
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

constexpr Tables tables = {shuffle_columns, text_front,    columns_before, {text_fill},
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

constexpr Lanes32 zero_chars = in_every_lane('0');
constexpr Lanes32 nines = in_every_lane(9);
constexpr Lanes32 blanks = in_every_lane(' ');
constexpr Lanes32 points = in_every_lane('.');
constexpr Lanes32 minus_chars = in_every_lane('-');
constexpr Lanes32 plus_chars = in_every_lane('+');
constexpr Lanes32 lower_case = in_every_lane(0x20);
constexpr Lanes32 letters_e = in_every_lane('e');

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

constexpr std::uint64_t digit_bits = 0x1010101010101010U;  // a digit's bit in each lane
constexpr std::uint32_t line_end_chars = 0x0A0D2CU;        // ",\r\n", the first lowest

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

// Record k of a line of node width W, whose shapes shapes_fit has checked
// (fields: its group's), as the target's line at out, which then moves past
// it. Declines (returning false, with bytes stored at out of no use) a value
// field with an exponent outside the table, a nonzero digit in a column the
// text does not take, and a negative value with seven whole digits.
//
// The value's 14 columns and two blanks come from its digits moved into
// place, then ORed with the fill and XORed with the front (see above); the
// node's text from its field, right-aligned in 8 lanes, of which the node
// column takes the last.
template <std::size_t W, std::size_t k>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool put_record(const char* line,
                                                                 const GroupFields& fields,
                                                                 const SortLanes& lanes,
                                                                 std::size_t node_column,
                                                                 char*& out) {
  constexpr std::size_t stride = W + value_columns;
  constexpr std::size_t node_at = k * stride;
  constexpr auto shift =
      static_cast<unsigned>((k < first_group_records ? k : k - first_group_records) * stride + W);
  const auto field = [](std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> shift) & field_bits;
  };
  // What is read of the line here, all within wide_line_bytes(W) of its
  // first byte (which the caller has in view): the value field's 16 bytes
  // from its first column (for the fifth record, 6 bytes past the line's
  // columns: the load that reaches farthest for some widths), the exponent's
  // digits in the field's columns 8 and 9, and 8 bytes from node_chars_at
  // (the node field's first columns and the value field's after them, or
  // the field's last 8 columns), both within the line's columns.
  constexpr std::size_t value_at = node_at + W;
  static_assert(sizeof(__m128i) == wide_value_load);
  static_assert(value_at + wide_value_load <= wide_line_bytes(W));
  static_assert(value_at + value_columns <= wide_line_records * stride);
  constexpr std::size_t node_chars_at =
      W <= max_wide_node_column ? node_at : value_at - max_wide_node_column;
  static_assert(node_chars_at + sizeof(std::uint64_t) <= wide_line_records * stride);
  const char* const value_field = line + value_at;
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
  const std::uint32_t nonzero = _bzhi_u32(field(fields.nonzero), static_cast<unsigned>(end));
  if ((nonzero & ~std::uint32_t{tables.shuffle_taken[entry]}) != 0) {
    return false;
  }
  // The mantissa's digits as 0 to 9 (blanks, signs and the point below '0'
  // saturate to 0; the columns from the letter on are cleared), moved.
  const __m128i mantissa = _mm_and_si128(
      _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value_field)),
                    _mm256_castsi256_si128(lanes.zero)),
      _mm_load_si128(reinterpret_cast<const __m128i*>(tables.columns_before[end].lanes.data())));
  const __m128i digits =
      _mm_shuffle_epi8(mantissa, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                     tables.shuffle_columns[entry].columns.data())));
  // The first nonzero whole digit; a negative zero is written as zero, and a
  // negative value needs a column before that digit for its sign.
  const std::uint32_t nonzero_columns =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(digits, _mm_setzero_si128())));
  const std::size_t first =
      _tzcnt_u64(std::uint64_t{nonzero_columns} | (1U << static_cast<unsigned>(whole_columns - 1)));
  const std::size_t negative = (nonzero != 0 && field(fields.minus) != 0) ? 1U : 0U;
  if (negative > first) {
    return false;
  }
  const __m128i text = _mm_xor_si128(
      _mm_or_si128(digits,
                   _mm_load_si128(reinterpret_cast<const __m128i*>(tables.text_fill.chars.data()))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(
          tables.text_front[negative * whole_lanes + first].bits.data())));
  // The node's text in 8 lanes, blanks before it, stored to end where its
  // column ends; the value's text then goes over the lanes before the column.
  std::uint64_t node_chars = 0;
  std::memcpy(&node_chars, line + node_chars_at, sizeof node_chars);
  if constexpr (W <= max_wide_node_column) {
    constexpr auto below = static_cast<unsigned>(8 * (max_wide_node_column - W));  // 0 to 56
    constexpr std::uint64_t blanks_below = 0x2020202020202020U & ((std::uint64_t{1} << below) - 1);
    node_chars = (node_chars << below) | blanks_below;
  }
  const auto node_size = static_cast<std::size_t>(std::popcount(node_chars & digit_bits));
  const std::size_t column = std::max(node_column, node_size);  // 1 to 8
  std::memcpy(out + 16 + column - max_wide_node_column, &node_chars, sizeof node_chars);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);  // x86: column 0 lowest
  std::memcpy(out + 16 + column, &line_end_chars, sizeof line_end_chars);
  out += 16 + column + 3;
  return true;
}

// write_wide_lines for node width W.
template <std::size_t W>
RIVLOK_WIDE_TARGET WideLines write_lines(std::span<const char> source, std::size_t node_column,
                                         std::span<char> target) {
  constexpr std::size_t columns = wide_line_records * (W + value_columns);
  constexpr std::size_t view = wide_line_bytes(W);
  // The last record's comma and line end are stored as 4 bytes.
  static_assert(wide_line_records * (16 + max_wide_node_column + 3) + 1 <= wide_line_target_room);
  // The line end is looked at in the two bytes after the line's columns.
  static_assert(columns + 2 <= view);
  if (source.size() < view || target.size() < wide_line_target_room) {
    return {};
  }
  // The last places where a line may start and its target lines.
  const char* const last_line = source.data() + (source.size() - view);
  char* const last_out = target.data() + (target.size() - wide_line_target_room);
  const char* line = source.data();
  char* out = target.data();
  std::size_t lines = 0;
  const SortLanes lanes = sort_lanes();
  while (line <= last_line && out <= last_out) {
    // Every read of the line below lies within view bytes of its start
    // (wide_line_bytes says which, the static checks at each read hold it).
    RIVLOK_ASSERT(static_cast<std::size_t>(source.data() + source.size() - line) >= view);
    std::size_t size = columns + 1;
    if (line[columns] != '\n') {
      if (line[columns] != '\r' || line[columns + 1] != '\n') {
        break;
      }
      size = columns + 2;
    }
    Kinds first_kinds;
    Kinds second_kinds;
    sort_line<W>(line, lanes, first_kinds, second_kinds);
    if (!shapes_fit(first_kinds, second_kinds, columns_of_width<W>)) {
      break;
    }
    const GroupFields first = fields_of(first_kinds);
    const GroupFields second = fields_of(second_kinds);
    char* next = out;
    if (!put_record<W, 0>(line, first, lanes, node_column, next) ||
        !put_record<W, 1>(line, first, lanes, node_column, next) ||
        !put_record<W, 2>(line, first, lanes, node_column, next) ||
        !put_record<W, 3>(line, second, lanes, node_column, next) ||
        !put_record<W, 4>(line, second, lanes, node_column, next)) {
      break;
    }
    line += size;
    out = next;
    ++lines;
  }
  return {static_cast<std::size_t>(line - source.data()),
          static_cast<std::size_t>(out - target.data()), lines};
}

// The bytes of word in the given columns (bit i: byte i), packed side by
// side from the lowest: the first column's lowest.
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline std::uint64_t bytes_of(std::uint64_t word,
                                                                        std::uint64_t columns) {
  return _pext_u64(word, _pdep_u64(columns, 0x0101010101010101U) * 0xFFU);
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

// As numbers_of_digits, the digits the low nibbles of the lanes (a blank's
// low nibble is 0).
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i numbers_of_lanes(__m256i digits) {
  return numbers_of_digits(_mm256_and_si256(digits, _mm256_set1_epi8(0x0F)));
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

// What read_record_numbers finds of a record: the digits of its node and of
// its mantissa, each right-aligned in the lanes of a word (zeros before
// them), the power of ten and the sign.
// Record k of a line of node width W (at most 8), whose shapes shapes_fit
// has checked (kinds: its group's), taken apart: node_lanes holds the node
// field's digits and m_lanes the mantissa's, each right-aligned in the byte
// lanes of a word (zeros before them; numbers_of_lanes makes the numbers),
// power the power of ten the mantissa's digits are multiplied by, negative
// the mantissa's sign. The mantissa's digits (at most eight, so below
// 2^53) and 10^|power| (|power| at most 22) are exact doubles, and one
// correctly rounded multiplication or division of them gives the nearest
// double to the field's value: the double read_real gives. Declines (false)
// more than eight digits, a power beyond 22 and a letter with no exponent
// digit after it.
template <std::size_t W, std::size_t k>
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline bool read_record_parts(
    const char* line, const Kinds& kinds, std::uint64_t& node_lanes, std::uint64_t& m_lanes,
    int& power, bool& negative) {
  static_assert(W <= max_wide_node_column);
  constexpr std::size_t stride = W + value_columns;
  constexpr std::size_t node_at = k * stride;
  constexpr std::size_t value_at = node_at + W;
  constexpr auto shift =
      static_cast<unsigned>((k < first_group_records ? k : k - first_group_records) * stride);
  // Reads: 8 bytes ending with the node field's last column (from the
  // line's first, for a first node field of fewer columns), 8 from the value
  // field's first column and 8 from its column 2: all within the line's
  // columns.
  static_assert(W + sizeof(std::uint64_t) <= wide_line_records * stride);
  static_assert(value_at + 2 + sizeof(std::uint64_t) <= wide_line_records * stride);
  node_lanes = node_lanes_of<W, node_at>(line);
  const auto field = [](std::uint64_t bits) { return (bits >> (shift + W)) & field_bits; };
  const std::uint64_t digit = field(kinds.digit);
  const std::uint64_t letter = field(kinds.letter);
  const std::uint64_t minus = field(kinds.minus);
  const std::uint64_t point = field(kinds.point);
  const std::uint64_t letter_bit = letter & (0 - letter);
  const std::uint64_t mantissa = letter_bit == 0 ? field_bits : letter_bit - 1;
  const std::uint64_t mantissa_digits = digit & mantissa;
  std::uint64_t low = 0;   // columns 0-7
  std::uint64_t high = 0;  // columns 2-9
  std::memcpy(&low, line + value_at, sizeof low);
  std::memcpy(&high, line + value_at + 2, sizeof high);
  high >>= 48U;  // columns 8 and 9
  // The mantissa's digits side by side, the last in lane 7: at most eight
  // (more decline here; the field is read the usual way).
  const auto count = static_cast<unsigned>(std::popcount(mantissa_digits));
  if (count > 8) {
    return false;
  }
  const auto low_count = static_cast<unsigned>(std::popcount(mantissa_digits & 0xFFU));
  const std::uint64_t packed =
      bytes_of(low, mantissa_digits & 0xFFU) |
      (low_count == 8 ? 0 : bytes_of(high, mantissa_digits >> 8U) << (8 * low_count));
  m_lanes = packed << (8 * (8 - count));  // count 1 to 8
  // The digits after the point (none where there is no point).
  power = -static_cast<int>(std::popcount(mantissa_digits & ~((point << 1U) - 1)));
  if (letter_bit != 0) {
    // The exponent's digits run to the field's last column: one or two.
    const std::uint64_t exponent_digits = digit & ~((letter_bit << 1U) - 1);
    if ((exponent_digits >> 9U) == 0) {
      return false;
    }
    const auto exponent = static_cast<int>(((high >> 8U) & 0x0FU) +
                                           ((exponent_digits >> 8U) & 1U) * 10 * (high & 0x0FU));
    power += (minus & ~mantissa) != 0 ? -exponent : exponent;
  }
  negative = (minus & mantissa) != 0;
  return power >= -22 && power <= 22;
}

// read_wide_number_lines for node width W.
template <std::size_t W>
RIVLOK_WIDE_TARGET NumberLines read_number_lines(std::span<const char> source,
                                                 std::span<std::int64_t> nodes,
                                                 std::span<double> values) {
  constexpr std::size_t columns = wide_line_records * (W + value_columns);
  constexpr std::size_t view = wide_line_bytes(W);
  static_assert(columns + 2 <= view);
  if (source.size() < view) {
    return {};
  }
  const char* const last_line = source.data() + (source.size() - view);
  const std::size_t most = std::min(nodes.size(), values.size()) / wide_line_records;
  const char* line = source.data();
  std::size_t lines = 0;
  const SortLanes lanes = sort_lanes();
  while (line <= last_line && lines < most) {
    RIVLOK_ASSERT(static_cast<std::size_t>(source.data() + source.size() - line) >= view);
    std::size_t size = columns + 1;
    if (line[columns] != '\n') {
      if (line[columns] != '\r' || line[columns + 1] != '\n') {
        break;
      }
      size = columns + 2;
    }
    Kinds first;
    Kinds second;
    sort_line<W>(line, lanes, first, second);
    if (!shapes_fit(first, second, columns_of_width<W>)) {
      break;
    }
    // The digits of the five nodes (0-4) and mantissas (5-9), turned into
    // numbers four at a time.
    alignas(32) std::array<std::uint64_t, 12> digits{};
    std::array<int, wide_line_records> power{};
    std::array<bool, wide_line_records> negative{};
    if (!read_record_parts<W, 0>(line, first, digits[0], digits[5], power[0], negative[0]) ||
        !read_record_parts<W, 1>(line, first, digits[1], digits[6], power[1], negative[1]) ||
        !read_record_parts<W, 2>(line, first, digits[2], digits[7], power[2], negative[2]) ||
        !read_record_parts<W, 3>(line, second, digits[3], digits[8], power[3], negative[3]) ||
        !read_record_parts<W, 4>(line, second, digits[4], digits[9], power[4], negative[4])) {
      break;
    }
    alignas(32) std::array<std::uint64_t, 12> numbers{};
    for (std::size_t i = 0; i < numbers.size(); i += 4) {
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(numbers.data() + i),
          numbers_of_lanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(digits.data() + i))));
    }
    std::int64_t* const node = nodes.data() + lines * wide_line_records;
    double* const value = values.data() + lines * wide_line_records;
    for (std::size_t k = 0; k < wide_line_records; ++k) {
      node[k] = static_cast<std::int64_t>(numbers[k]);
      // Both exact doubles (the mantissa below 10^8): one rounding.
      const auto m = static_cast<double>(numbers[wide_line_records + k]);
      const double magnitude =
          power[k] < 0 ? m / exact_double_powers_of_ten[static_cast<std::size_t>(-power[k])]
                       : m * exact_double_powers_of_ten[static_cast<std::size_t>(power[k])];
      value[k] = negative[k] ? -magnitude : magnitude;
    }
    line += size;
    ++lines;
  }
  return {static_cast<std::size_t>(line - source.data()), lines};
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

// Asked once, before main: the processor's features are read first, as
// they may not have been yet when this is initialised.
bool detect_wide_lines() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}

const bool has_wide_lines = detect_wide_lines();

}  // namespace

bool wide_record_lines_available() { return has_wide_lines; }

WideLines write_wide_lines(std::span<const char> source, std::size_t node_width,
                           std::size_t node_column, std::span<char> target) {
  RIVLOK_ASSERT(has_wide_lines && node_width >= 1 && node_width <= max_wide_node_field &&
                node_column <= max_wide_node_column);
  switch (node_width) {
    case 1:
      return write_lines<1>(source, node_column, target);
    case 2:
      return write_lines<2>(source, node_column, target);
    case 3:
      return write_lines<3>(source, node_column, target);
    case 4:
      return write_lines<4>(source, node_column, target);
    case 5:
      return write_lines<5>(source, node_column, target);
    case 6:
      return write_lines<6>(source, node_column, target);
    case 7:
      return write_lines<7>(source, node_column, target);
    case 8:
      return write_lines<8>(source, node_column, target);
    case 9:
      return write_lines<9>(source, node_column, target);
    default:
      return write_lines<10>(source, node_column, target);
  }
}

NumberLines read_wide_number_lines(std::span<const char> source, std::size_t node_width,
                                   std::span<std::int64_t> nodes, std::span<double> values) {
  RIVLOK_ASSERT(has_wide_lines && node_width >= 1 && node_width <= max_wide_node_column);
  switch (node_width) {
    case 1:
      return read_number_lines<1>(source, nodes, values);
    case 2:
      return read_number_lines<2>(source, nodes, values);
    case 3:
      return read_number_lines<3>(source, nodes, values);
    case 4:
      return read_number_lines<4>(source, nodes, values);
    case 5:
      return read_number_lines<5>(source, nodes, values);
    case 6:
      return read_number_lines<6>(source, nodes, values);
    case 7:
      return read_number_lines<7>(source, nodes, values);
    default:
      return read_number_lines<8>(source, nodes, values);
  }
}

NumberLines read_wide_range_lines(std::span<const char> source, std::size_t node_width,
                                  std::size_t most_lines, WideRanges& ranges) {
  WideRangeLayouts layouts;
  return read_wide_range_lines(source, node_width, most_lines, ranges, layouts);
}

NumberLines read_wide_range_lines(std::span<const char> source, std::size_t node_width,
                                  std::size_t most_lines, WideRanges& ranges,
                                  WideRangeLayouts& layouts) {
  RIVLOK_ASSERT(has_wide_lines && node_width >= 1 && node_width <= max_wide_node_column);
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

bool wide_record_lines_available() { return false; }

WideLines write_wide_lines(std::span<const char> /*source*/, std::size_t /*node_width*/,
                           std::size_t /*node_column*/, std::span<char> /*target*/) {
  RIVLOK_ASSERT(false);  // wide_record_lines_available() is false here
  return {};
}

NumberLines read_wide_number_lines(std::span<const char> /*source*/, std::size_t /*node_width*/,
                                   std::span<std::int64_t> /*nodes*/,
                                   std::span<double> /*values*/) {
  RIVLOK_ASSERT(false);  // wide_record_lines_available() is false here
  return {};
}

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
