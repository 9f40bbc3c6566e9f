#include "transient/node_line_kernel.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/bits.h"
#include "text/check.h"
#include "text/shaped_double.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>  // AVX2, used only where the processor reports it
#define RIVLOK_NODE_LINES 1
#endif

namespace rivlok {

#ifdef RIVLOK_NODE_LINES

namespace {

constexpr std::size_t value_columns = 10;
constexpr std::size_t line_records = 5;

// One bit per column of a line, the first column lowest: columns 0-63 in
// low, 64-95 in high.
struct ColumnBits {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  void set(std::size_t column) {
    if (column < 64) {
      low |= std::uint64_t{1} << column;
    } else {
      high |= std::uint64_t{1} << (column - 64);
    }
  }
};

// Which columns of a line of node width w hold node fields, the last
// column of each node field, and the value fields' columns: as bits, and the
// node and value columns as bytes of 0xFF for the compares.
struct LineColumns {
  ColumnBits node;
  ColumnBits last;
  std::array<char, node_line_view> node_bytes{};
  std::array<char, node_line_view> value_bytes{};
};

LineColumns line_columns(std::size_t width) {
  LineColumns columns;
  const std::size_t stride = width + value_columns;
  for (std::size_t k = 0; k < line_records; ++k) {
    for (std::size_t c = 0; c < width; ++c) {
      columns.node.set(k * stride + c);
      columns.node_bytes[k * stride + c] = '\xff';
    }
    columns.last.set(k * stride + width - 1);
    for (std::size_t c = 0; c < value_columns; ++c) {
      columns.value_bytes[k * stride + width + c] = '\xff';
    }
  }
  return columns;
}

// The column classes of one 32-byte stretch of a line: the digits, one bit
// a byte, and whether some node column holds neither a digit nor a blank or
// some value column a byte that is not printable ASCII (20 to 7E hex). The
// compares are of signed bytes, after an addition that wraps.
struct Stretch {
  std::uint32_t digits = 0;
  __m256i wrong;
};

__attribute__((target("avx2"))) inline Stretch stretch_at(const char* at, const char* node,
                                                          const char* value) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  // A digit plus 50 hex is 80 to 89 hex, the ten least signed bytes; a
  // printable byte plus 1 is 21 to 7F hex, the signed bytes above 20 hex.
  const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x8A)),
                                          _mm256_add_epi8(bytes, _mm256_set1_epi8(0x50)));
  const __m256i printable =
      _mm256_cmpgt_epi8(_mm256_add_epi8(bytes, _mm256_set1_epi8(1)), _mm256_set1_epi8(0x20));
  const __m256i node_or_blank =
      _mm256_or_si256(digit, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')));
  const __m256i in_node = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(node));
  const __m256i in_value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(value));
  return {static_cast<std::uint32_t>(_mm256_movemask_epi8(digit)),
          _mm256_or_si256(_mm256_andnot_si256(node_or_blank, in_node),
                          _mm256_andnot_si256(printable, in_value))};
}

// Whether the line at text has the shape read_node_lines takes, its line
// end aside: every value column printable; every node column a digit or a
// blank, the last of each node field a digit, and every digit of a node
// field that is not its last column followed by another digit (so blanks,
// then digits to the last column).
__attribute__((target("avx2"))) inline bool line_shape_taken(const char* text,
                                                             const LineColumns& columns) {
  const char* const node = columns.node_bytes.data();
  const char* const value = columns.value_bytes.data();
  const Stretch a = stretch_at(text, node, value);
  const Stretch b = stretch_at(text + 32, node + 32, value + 32);
  const Stretch c = stretch_at(text + 64, node + 64, value + 64);
  const __m256i wrong = _mm256_or_si256(_mm256_or_si256(a.wrong, b.wrong), c.wrong);
  const std::uint64_t digit_low = a.digits | (std::uint64_t{b.digits} << 32U);
  const std::uint64_t digit_high = c.digits;
  const std::uint64_t inner_low = digit_low & columns.node.low & ~columns.last.low;
  const std::uint64_t inner_high = digit_high & columns.node.high & ~columns.last.high;
  const std::uint64_t missing =
      (columns.last.low & ~digit_low) | (columns.last.high & ~digit_high) |
      ((inner_low << 1U) & ~digit_low) | (((inner_high << 1U) | (inner_low >> 63U)) & ~digit_high);
  return missing == 0 && _mm256_testz_si256(wrong, wrong) != 0;
}

// The number in a node field that line_shape_taken accepted: its digits
// moved to the word's top lanes (the blanks before them and the lanes
// shifted in give 0).
inline std::int64_t node_at(const char* field, std::size_t width) {
  const auto below = static_cast<unsigned>(8 * (8 - width));  // < 64
  const std::uint64_t word =
      (load_little_endian(field, 8) << below) & (shaped_double_detail::lane_ones * 0x0FU);
  return static_cast<std::int64_t>(shaped_double_detail::value_of_digit_lanes(word));
}

// The number in each 64-bit lane of digits, whose bytes hold a digit's value
// (0 to 9) each, the lowest byte the most significant: the digits joined
// two, four and eight at a time. At most 99,999,999, in the lane's low half.
__attribute__((target("avx2"))) inline __m256i numbers_of_digit_lanes(__m256i digits) {
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  return _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10000)),
                          _mm256_srli_epi64(fours, 32));
}

// The eight bytes at each of a, b, c and d, one a 64-bit lane in that
// order, by loads straight into the vector (no word goes through memory).
__attribute__((target("avx2"))) inline __m256i four_words(const char* a, const char* b,
                                                          const char* c, const char* d) {
  const auto pair = [](const char* low, const char* high) __attribute__((target("avx2"))) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low));
    return _mm_insert_epi64(first, static_cast<long long>(load_little_endian(high, 8)), 1);
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(a, b)), pair(c, d), 1);
}

// The numbers in the node fields of records 1 to 4 of a line that
// line_shape_taken accepted, one a 64-bit lane: each field's last 8 columns
// (those before it belong to the value field ahead of it) with the columns
// not of the field made 0, then the digits joined two, four and eight at a
// time (the first column the most significant).
template <std::size_t width>
__attribute__((target("avx2"))) inline __m256i later_nodes(const char* text) {
  constexpr std::size_t stride = width + value_columns;
  const char* const field = text + width - 8;
  const __m256i fields =
      four_words(field + stride, field + 2 * stride, field + 3 * stride, field + 4 * stride);
  // The field's columns in each lane, their low nibbles: blanks give 0.
  constexpr auto field_nibbles = static_cast<long long>((~std::uint64_t{0} << (8 * (8 - width))) &
                                                        (shaped_double_detail::lane_ones * 0x0FU));
  return numbers_of_digit_lanes(_mm256_and_si256(fields, _mm256_set1_epi64x(field_nibbles)));
}

template <std::size_t width>
__attribute__((target("avx2"))) void read_lines(std::span<const char> ahead, NodeLines& read) {
  static_assert(width >= 1 && width <= 8);
  constexpr std::size_t stride = width + value_columns;
  constexpr std::size_t size = line_records * stride;
  static_assert(size + 2 <= node_line_view);
  static const LineColumns columns = line_columns(width);
  std::size_t at = 0;
  std::size_t lines = 0;
  // Every node has at most 8 digits: the lanes' low halves compare as
  // unsigned 32-bit numbers, their high halves are 0.
  __m256i least = _mm256_set1_epi64x(0xFFFFFFFF);
  __m256i greatest = _mm256_setzero_si256();
  std::int64_t least_first = INT64_MAX;  // records 0, apart
  std::int64_t greatest_first = 0;
  while (lines < node_lines_batch && ahead.size() - at >= node_line_view) {
    const char* const text = ahead.data() + at;
    std::size_t line_end = 0;
    if (text[size] == '\n') {
      line_end = 1;
    } else if (text[size] == '\r' && text[size + 1] == '\n') {
      line_end = 2;
    } else {
      break;
    }
    if (!line_shape_taken(text, columns)) {
      break;
    }
    const std::int64_t first = node_at(text, width);
    const __m256i later = later_nodes<width>(text);
    least = _mm256_min_epu32(least, later);
    greatest = _mm256_max_epu32(greatest, later);
    least_first = std::min(least_first, first);
    greatest_first = std::max(greatest_first, first);
    std::int64_t* const nodes = read.nodes.data() + lines * line_records;
    nodes[0] = first;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nodes + 1), later);
    at += size + line_end;
    read.ends[lines] = at;
    ++lines;
  }
  read.lines = lines;
  alignas(32) std::array<std::int64_t, 4> low{};
  alignas(32) std::array<std::int64_t, 4> high{};
  _mm256_store_si256(reinterpret_cast<__m256i*>(low.data()), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(high.data()), greatest);
  read.least = std::min({least_first, low[0], low[1], low[2], low[3]});
  read.greatest = std::max({greatest_first, high[0], high[1], high[2], high[3]});
}

// Every column of a run of node_lines_batch lines of node width width and a
// line end of line_end bytes but the line ends, as bytes of 0xFF for the
// compares. The run fills a whole number of 32-byte loads.
template <std::size_t width, std::size_t line_end>
struct RunColumns {
  static constexpr std::size_t line_size = line_records * (width + value_columns) + line_end;
  static constexpr std::size_t size = node_lines_batch * line_size;
  static_assert(size % 32 == 0);
  std::array<char, size> body{};
};

template <std::size_t width, std::size_t line_end>
RunColumns<width, line_end> run_columns() {
  RunColumns<width, line_end> columns;
  for (std::size_t line = 0; line < node_lines_batch; ++line) {
    std::fill_n(columns.body.begin() + static_cast<std::ptrdiff_t>(line * columns.line_size),
                columns.line_size - line_end, '\xff');
  }
  return columns;
}

__attribute__((target("avx2"))) inline __m256i load_32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Node fields of width columns, one a 64-bit lane in its top width bytes
// (the last column in the top byte): 0xFF in each byte of a field that is
// not blanks, then digits to its last column (a byte neither a digit nor a
// blank, a digit followed by a blank, a blank last), else 0.
template <std::size_t width>
__attribute__((target("avx2"))) inline __m256i odd_fields(__m256i words) {
  constexpr std::uint64_t field_bytes = ~std::uint64_t{0} << (8 * (8 - width));
  constexpr std::uint64_t top_byte = std::uint64_t{0xFF} << 56U;
  const __m256i field = _mm256_set1_epi64x(static_cast<long long>(field_bytes));
  const __m256i top = _mm256_set1_epi64x(static_cast<long long>(top_byte));
  // As in stretch_at: digits by a wrapping addition, then a signed compare.
  const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x8A)),
                                          _mm256_add_epi8(words, _mm256_set1_epi8(0x50)));
  const __m256i blank = _mm256_cmpeq_epi8(words, _mm256_set1_epi8(' '));
  const __m256i neither = _mm256_andnot_si256(_mm256_or_si256(digit, blank), field);
  // A byte that is not a digit after a digit of the field, or in the top byte.
  const __m256i after_digit = _mm256_slli_epi64(_mm256_and_si256(digit, field), 8);
  const __m256i cut = _mm256_andnot_si256(digit, _mm256_or_si256(after_digit, top));
  return _mm256_or_si256(neither, cut);
}

// The numbers in node fields that odd_fields found right, as in
// later_nodes: the field's digits' low nibbles, then joined.
template <std::size_t width>
__attribute__((target("avx2"))) inline __m256i field_numbers(__m256i words) {
  constexpr auto field_nibbles = static_cast<long long>((~std::uint64_t{0} << (8 * (8 - width))) &
                                                        (shaped_double_detail::lane_ones * 0x0FU));
  return numbers_of_digit_lanes(_mm256_and_si256(words, _mm256_set1_epi64x(field_nibbles)));
}

template <std::size_t width, std::size_t line_end>
__attribute__((target("avx2"))) void read_run(std::span<const char> ahead, NodeRange& range) {
  static_assert(width >= 1 && width <= 8 && (line_end == 1 || line_end == 2));
  using Columns = RunColumns<width, line_end>;
  constexpr std::size_t stride = width + value_columns;
  constexpr std::size_t size = Columns::line_size;
  constexpr std::size_t body = size - line_end;
  static const Columns columns = run_columns<width, line_end>();
  range.lines = 0;
  if (ahead.size() < 4 * size + node_range_view) {
    return;
  }
  const std::size_t lines =
      std::min(node_lines_batch, (ahead.size() - node_range_view) / size) & ~std::size_t{3};
  const std::size_t run = lines * size;
  const char* const text = ahead.data();
  // Every column printable but the line ends, 32 at a time: the last load
  // may reach into the line after the run (at most 31 columns of it, within
  // the masks: run is at most Columns::size), whose columns must then be
  // printable too.
  RIVLOK_ASSERT(run <= Columns::size && run + node_range_view <= ahead.size());
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i blanks = _mm256_set1_epi8(' ');
  __m256i wrong = _mm256_setzero_si256();
  for (std::size_t at = 0; at < run; at += 32) {
    const __m256i printable = _mm256_cmpgt_epi8(_mm256_add_epi8(load_32(text + at), ones), blanks);
    wrong =
        _mm256_or_si256(wrong, _mm256_andnot_si256(printable, load_32(columns.body.data() + at)));
  }
  // Then the node fields' shapes, four at a time, the line ends, and the
  // nodes' least and greatest: every node has at most 8 digits, so the
  // lanes' low halves compare as unsigned 32-bit numbers, their high halves
  // are 0. Records 0 of four lines a vector, their fields moved to the
  // lanes' top bytes; records 1 to 4 of a line a vector, each field's last 8
  // columns (those before it belong to the value field ahead of it).
  std::uint64_t ends_wrong = 0;
  __m256i least = _mm256_set1_epi64x(0xFFFFFFFF);
  __m256i greatest = _mm256_setzero_si256();
  for (std::size_t line = 0; line < lines; line += 4) {
    const char* const four = text + line * size;
    const __m256i firsts =
        _mm256_slli_epi64(four_words(four, four + size, four + 2 * size, four + 3 * size),
                          static_cast<int>(8 * (8 - width)));
    wrong = _mm256_or_si256(wrong, odd_fields<width>(firsts));
    const __m256i first = field_numbers<width>(firsts);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(range.first.data() + line), first);
    least = _mm256_min_epu32(least, first);
    greatest = _mm256_max_epu32(greatest, first);
    for (std::size_t m = 0; m < 4; ++m) {
      const char* const at = four + m * size;
      ends_wrong |= line_end == 1 ? load_little_endian(at + body, 1) ^ std::uint64_t{'\n'}
                                  : load_little_endian(at + body, 2) ^ std::uint64_t{0x0A0D};
      const char* const field = at + width - 8;
      const __m256i laters =
          four_words(field + stride, field + 2 * stride, field + 3 * stride, field + 4 * stride);
      wrong = _mm256_or_si256(wrong, odd_fields<width>(laters));
      const __m256i later = field_numbers<width>(laters);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(range.later.data() + 4 * (line + m)), later);
      least = _mm256_min_epu32(least, later);
      greatest = _mm256_max_epu32(greatest, later);
    }
  }
  if (ends_wrong != 0 || _mm256_testz_si256(wrong, wrong) == 0) {
    return;
  }
  alignas(32) std::array<std::int64_t, 4> low{};
  alignas(32) std::array<std::int64_t, 4> high{};
  _mm256_store_si256(reinterpret_cast<__m256i*>(low.data()), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(high.data()), greatest);
  range.lines = lines;
  range.line_size = size;
  range.least = std::min({low[0], low[1], low[2], low[3]});
  range.greatest = std::max({high[0], high[1], high[2], high[3]});
}

template <std::size_t width>
void read_range(std::span<const char> ahead, NodeRange& range) {
  constexpr std::size_t body = line_records * (width + value_columns);
  range.lines = 0;
  if (ahead.size() < body + 2) {
    return;
  }
  if (ahead[body] == '\n') {
    read_run<width, 1>(ahead, range);
  } else if (ahead[body] == '\r' && ahead[body + 1] == '\n') {
    read_run<width, 2>(ahead, range);
  }
}

// Asked once, before main.
bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool has_avx2 = detect_avx2();

}  // namespace

bool node_lines_available() { return has_avx2; }

void read_node_lines(std::span<const char> ahead, std::size_t node_width, NodeLines& read) {
  RIVLOK_ASSERT(has_avx2);
  switch (node_width) {
    case 1:
      return read_lines<1>(ahead, read);
    case 2:
      return read_lines<2>(ahead, read);
    case 3:
      return read_lines<3>(ahead, read);
    case 4:
      return read_lines<4>(ahead, read);
    case 5:
      return read_lines<5>(ahead, read);
    case 6:
      return read_lines<6>(ahead, read);
    case 7:
      return read_lines<7>(ahead, read);
    case 8:
      return read_lines<8>(ahead, read);
    default:
      RIVLOK_ASSERT(false);  // node_width is 1 to 8
      read.lines = 0;
  }
}

void read_node_range(std::span<const char> ahead, std::size_t node_width, NodeRange& range) {
  RIVLOK_ASSERT(has_avx2);
  switch (node_width) {
    case 1:
      return read_range<1>(ahead, range);
    case 2:
      return read_range<2>(ahead, range);
    case 3:
      return read_range<3>(ahead, range);
    case 4:
      return read_range<4>(ahead, range);
    case 5:
      return read_range<5>(ahead, range);
    case 6:
      return read_range<6>(ahead, range);
    case 7:
      return read_range<7>(ahead, range);
    case 8:
      return read_range<8>(ahead, range);
    default:
      RIVLOK_ASSERT(false);  // node_width is 1 to 8
      range.lines = 0;
  }
}

#else

bool node_lines_available() { return false; }

void read_node_range(std::span<const char> /*ahead*/, std::size_t /*node_width*/,
                     NodeRange& range) {
  range.lines = 0;
}

void read_node_lines(std::span<const char> /*ahead*/, std::size_t /*node_width*/, NodeLines& read) {
  read.lines = 0;
}

#endif

}  // namespace rivlok
