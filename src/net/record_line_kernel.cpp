// The converter's line writer (write_wide_lines) and the numbers kernel
// (read_wide_number_lines, the Python module's arrays), and the one check of
// the processor (wide_record_lines_available) that every record line kernel
// is used behind, the ranges kernel (range_line_kernel.cpp) too. The lane
// helpers they share: record_line_lanes.h.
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

constexpr std::uint64_t digit_bits = 0x1010101010101010U;  // a digit's bit in each lane
constexpr std::uint32_t line_end_chars = 0x0A0D2CU;        // ",\r\n", the first lowest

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

// As numbers_of_digits, the digits the low nibbles of the lanes (a blank's
// low nibble is 0).
[[gnu::always_inline]] RIVLOK_WIDE_TARGET inline __m256i numbers_of_lanes(__m256i digits) {
  return numbers_of_digits(_mm256_and_si256(digits, _mm256_set1_epi8(0x0F)));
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

#endif

}  // namespace rivlok
