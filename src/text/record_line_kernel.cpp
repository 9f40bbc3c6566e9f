#include "text/record_line_kernel.h"

#include <bit>
#include <cstring>

#include "text/check.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>  // AVX2, used only where the processor reports it
#define RIVLOK_WIDE_LINES 1
#endif

namespace rivlok {

#ifdef RIVLOK_WIDE_LINES

namespace {

// The value's 14 columns as the target writes them (ValueState::text): seven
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

constexpr std::array<Shuffle, point_columns* table_exponents> shuffles = [] {
  std::array<Shuffle, point_columns * table_exponents> table{};
  for (std::size_t point = 0; point < point_columns; ++point) {
    for (std::size_t i = 0; i < table_exponents; ++i) {
      table[point * table_exponents + i] =
          shuffle_for(static_cast<int>(point), static_cast<int>(i) + wide_min_exponent);
    }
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
// the minus sign (to 2D hex) when negative. [negative][first]; a negative
// value needs first >= 1.
constexpr std::array<std::array<std::array<std::uint8_t, 16>, whole_columns>, 2> text_front = [] {
  std::array<std::array<std::array<std::uint8_t, 16>, whole_columns>, 2> table{};
  for (std::size_t negative = 0; negative < 2; ++negative) {
    for (std::size_t first = 0; first < static_cast<std::size_t>(whole_columns); ++first) {
      for (std::size_t column = 0; column < first; ++column) {
        table[negative][first][column] = 0x10;
      }
      if (negative == 1 && first >= 1) {
        table[negative][first][first - 1] = 0x10 ^ 0x0D;
      }
    }
  }
  return table;
}();

#define RIVLOK_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2")))

constexpr std::uint32_t field_bits = (1U << value_columns) - 1;

// A line is looked at in two groups of records, 0-2 and 3-4, each in 64-bit
// masks: bit i for column i counted from the group's first column (three
// records of at most 18 columns fit 64).
constexpr std::size_t first_group_records = 3;
static_assert(first_group_records * (max_wide_node_field + value_columns) <= 64);

// Where the fields of a group of records of one node width lie.
struct GroupColumns {
  std::uint64_t node = 0;         // every node column
  std::uint64_t node_last = 0;    // the last column of each node field
  std::uint64_t value = 0;        // every value column
  std::uint64_t value_first = 0;  // the first column of each value field
  std::uint64_t value_last = 0;   // the last column of each value field
  std::uint64_t letter_room = 0;  // columns 6-8 of each value field: where a letter may stand
  std::uint64_t column_6 = 0;     // column 6 of each value field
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
    }
    columns.node_last |= std::uint64_t{1} << (value - 1);
    for (std::size_t i = 0; i < value_columns; ++i) {
      columns.value |= std::uint64_t{1} << (value + i);
    }
    columns.value_first |= std::uint64_t{1} << value;
    columns.value_last |= std::uint64_t{1} << (value + value_columns - 1);
    columns.letter_room |= std::uint64_t{7} << (value + 6);
    columns.column_6 |= std::uint64_t{1} << (value + 6);
  }
  return columns;
}

// Per node width 1 to 8 (index width - 1): the first group's columns and
// the second's.
struct WidthColumns {
  GroupColumns first;
  GroupColumns second;
};

constexpr std::array<WidthColumns, max_wide_node_field> width_columns = [] {
  std::array<WidthColumns, max_wide_node_field> table{};
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    table[width - 1] = {group_columns(width, first_group_records),
                        group_columns(width, wide_line_records - first_group_records)};
  }
  return table;
}();

// Per mantissa end (0 to 10): 0xFF in the byte lanes of the columns before it.
constexpr std::array<std::array<std::uint8_t, 16>, value_columns + 1> columns_before = [] {
  std::array<std::array<std::uint8_t, 16>, value_columns + 1> table{};
  for (std::size_t end = 0; end <= value_columns; ++end) {
    for (std::size_t lane = 0; lane < end; ++lane) {
      table[end][lane] = 0xFF;
    }
  }
  return table;
}();

// The kinds of the characters of 64 columns, one bit each.
struct Kinds {
  std::uint64_t digit = 0;
  std::uint64_t blank = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;  // minus or plus
  std::uint64_t minus = 0;
  std::uint64_t letter = 0;  // E or e
  std::uint64_t zero = 0;    // the digit 0
};

RIVLOK_WIDE_TARGET inline std::uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32U);
}

// The bytes of low and high that are c.
RIVLOK_WIDE_TARGET inline std::uint64_t equal(__m256i low, __m256i high, char c) {
  const __m256i wanted = _mm256_set1_epi8(c);
  return bits_of(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted));
}

// The 64 bytes at text sorted by kind.
RIVLOK_WIDE_TARGET inline Kinds kinds_of(const char* text) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32));
  const __m256i zero_char = _mm256_set1_epi8('0');
  const __m256i nine = _mm256_set1_epi8(9);
  const __m256i low_values = _mm256_sub_epi8(low, zero_char);
  const __m256i high_values = _mm256_sub_epi8(high, zero_char);
  Kinds kinds;
  kinds.digit = bits_of(_mm256_cmpeq_epi8(_mm256_min_epu8(low_values, nine), low_values),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(high_values, nine), high_values));
  kinds.blank = equal(low, high, ' ');
  kinds.point = equal(low, high, '.');
  kinds.minus = equal(low, high, '-');
  kinds.sign = kinds.minus | equal(low, high, '+');
  const __m256i lower = _mm256_set1_epi8(0x20);
  const __m256i e = _mm256_set1_epi8('e');
  kinds.letter = bits_of(_mm256_cmpeq_epi8(_mm256_or_si256(low, lower), e),
                         _mm256_cmpeq_epi8(_mm256_or_si256(high, lower), e));
  kinds.zero = equal(low, high, '0');
  return kinds;
}

// Whether every field of a group has a shape taken here, all fields at once
// (a bit shifted up by one stands in the next column). The node fields:
// blanks, then digits to the last column, no leading 0. The value fields:
// blanks, then [sign] mantissa [letter [sign] digits] up to the last column,
// where the mantissa holds digits and points and ends with a digit or with a
// point after a digit, and the exponent holds one or two digits; that it
// has at most one point is the record's to check.
RIVLOK_WIDE_TARGET inline bool group_shape_fits(const Kinds& kinds, const GroupColumns& columns) {
  const std::uint64_t digit = kinds.digit;
  const std::uint64_t blank = kinds.blank;
  const std::uint64_t point = kinds.point & columns.value;
  const std::uint64_t sign = kinds.sign & columns.value;
  const std::uint64_t letter = kinds.letter & columns.value;
  // Every column of a kind its field allows.
  std::uint64_t bad = columns.value & ~(digit | blank | point | sign | letter);
  bad |= columns.node & ~(digit | blank);
  // Node fields: a digit last, no blank after a digit, no leading 0.
  const std::uint64_t node_digits = digit & columns.node;
  bad |= columns.node_last & ~digit;
  bad |= blank & columns.node & (node_digits << 1U);
  bad |= node_digits & ~(node_digits << 1U) & kinds.zero & ~columns.node_last;
  // Value fields: no blank after anything else.
  bad |= blank & columns.value & ((columns.value & ~blank) << 1U);
  // A sign first of all (after the blanks) or right after the letter. (What
  // follows a sign is held by the rules for blanks, for signs, for what
  // follows the letter and for the mantissa's end.)
  bad |= sign & ~((blank << 1U) | columns.value_first | (letter << 1U));
  // The letter in columns 6-8, then a sign or a digit, then digits to the
  // end; in column 6, a sign after it (no three exponent digits).
  bad |= letter & ~columns.letter_room;
  bad |= (letter << 1U) & ~(sign | digit);
  bad |= ((letter << 2U) | (letter << 3U)) & columns.value & ~digit;
  bad |= ((letter & columns.column_6) << 1U) & ~sign;
  // The mantissa ends (before the letter, or at the field's end) with a
  // digit, or with a point after a digit.
  const std::uint64_t mantissa_end = (letter >> 1U) | columns.value_last;
  bad |= mantissa_end & ~(digit | point);
  bad |= ((point & mantissa_end) >> 1U) & ~digit;
  return bad == 0;
}

// The value field of 10 columns at field (16 bytes readable), whose shape
// group_shape_fits has checked, with its points, letters and minus signs in
// the low bits of points, letters and minus: its text as the target writes
// it, from its digits moved into place. Declines a field with two points, an
// exponent outside the table, a nonzero digit in a column the text does not
// take, and a negative value with seven whole digits.
RIVLOK_WIDE_TARGET inline bool read_value(const char* field, std::uint32_t points,
                                          std::uint32_t letters, std::uint32_t minus,
                                          Record& record) {
  if ((points & (points - 1)) != 0) {
    return false;
  }
  const __m128i values =
      _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field)), _mm_set1_epi8('0'));
  const __m128i digit_values =
      _mm_and_si128(values, _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values));
  // The exponent: its digits in columns 8 and 9 (the letter or a sign in 8
  // counts 0); its sign right after the letter.
  const auto last_two = static_cast<std::uint32_t>(_mm_extract_epi16(digit_values, 4));
  const int size = letters != 0 ? static_cast<int>((last_two & 0xFFU) * 10 + (last_two >> 8U)) : 0;
  const std::uint32_t exponent_minus = minus & (letters << 1U);
  const int exponent = exponent_minus != 0 ? -size : size;
  if (exponent < wide_min_exponent || exponent > wide_max_exponent) {
    return false;
  }
  const auto end = static_cast<unsigned>(std::countr_zero(letters | (1U << value_columns)));
  const auto point = static_cast<unsigned>(std::countr_zero(points | (1U << end)));
  const Shuffle& shuffle =
      shuffles[point * table_exponents + static_cast<std::size_t>(exponent - wide_min_exponent)];
  // The mantissa's digits alone, every nonzero one in a column the text takes.
  const __m128i mantissa = _mm_and_si128(
      digit_values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns_before[end].data())));
  const std::uint32_t nonzero =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(mantissa, _mm_setzero_si128())));
  if ((nonzero & ~std::uint32_t{shuffle.taken}) != 0) {
    return false;
  }
  const __m128i digits = _mm_shuffle_epi8(
      mantissa, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.columns.data())));
  // The first nonzero whole digit; a negative zero is written as zero, and a
  // negative value needs a column before that digit for its sign.
  const std::uint32_t nonzero_columns =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(digits, _mm_setzero_si128())));
  const auto first = static_cast<unsigned>(
      std::countr_zero(nonzero_columns | (1U << static_cast<unsigned>(whole_columns - 1))));
  const bool negative = (minus & ~exponent_minus) != 0 && nonzero != 0;
  if (negative && first == 0) {
    return false;
  }
  const __m128i text = _mm_xor_si128(
      _mm_or_si128(digits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_fill.data()))),
      _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(text_front[negative ? 1 : 0][first].data())));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&record.text), text);  // x86: column 0 lowest
  record.rounded.negative = negative;
  record.state = ValueState::text;
  return true;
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

RIVLOK_WIDE_TARGET bool read_record_line_wide(const char* line, std::size_t node_width,
                                              std::array<Record, wide_line_records>& records) {
  RIVLOK_ASSERT(has_wide_lines && node_width >= 1 && node_width <= max_wide_node_field);
  const WidthColumns& columns = width_columns[node_width - 1];
  const std::size_t stride = node_width + value_columns;
  const char* const second_group = line + first_group_records * stride;
  const Kinds first = kinds_of(line);
  if (!group_shape_fits(first, columns.first)) {
    return false;
  }
  const Kinds second = kinds_of(second_group);
  if (!group_shape_fits(second, columns.second)) {
    return false;
  }
  const auto below = static_cast<unsigned>(8 * (8 - node_width));  // 0 to 56
  const std::uint64_t below_lanes = (std::uint64_t{1} << below) - 1;
  const std::uint64_t blanks_below = 0x2020202020202020U & below_lanes;
#pragma GCC unroll 5
  for (std::size_t k = 0; k < wide_line_records; ++k) {
    const bool in_first = k < first_group_records;
    const Kinds& kinds = in_first ? first : second;
    const std::size_t node_column = (in_first ? k : k - first_group_records) * stride;
    const char* const node_field = (in_first ? line : second_group) + node_column;
    const auto shift = static_cast<unsigned>(node_column + node_width);
    const auto field = [shift](std::uint64_t bits) {
      return static_cast<std::uint32_t>(bits >> shift) & field_bits;
    };
    Record& record = records[k];
    std::uint64_t word = 0;
    std::memcpy(&word, node_field, sizeof word);  // x86: column 0 in the lowest byte
    record.node = 0;
    record.value = 0.0;
    record.node_chars = (word << below) | blanks_below;
    if (!read_value(node_field + node_width, field(kinds.point), field(kinds.letter),
                    field(kinds.minus), record)) {
      return false;
    }
  }
  return true;
}

#else

bool wide_record_lines_available() { return false; }

bool read_record_line_wide(const char* /*line*/, std::size_t /*node_width*/,
                           std::array<Record, wide_line_records>& /*records*/) {
  RIVLOK_ASSERT(false);  // wide_record_lines_available() is false here
  return false;
}

#endif

}  // namespace rivlok
