#include "transient/record_lines.h"

#include <algorithm>

#include "text/ascii_number.h"
#include "text/exact_double.h"
#include "text/quick_fields.h"

namespace rivlok {

bool is_record_line(Line line) { return has_integer(line.data, line.data + content_size(line)); }

std::size_t cut_record_line(Line line, int node_width,
                            std::array<Record, records_per_line>& records) {
  if (node_width <= 0) {
    return 0;
  }
  // Columns are counted in the line's content, its line feed included; a
  // field that begins beyond the content holds nothing.
  const auto size = static_cast<std::int64_t>(content_size(line));
  const std::int64_t width = node_width;
  const std::int64_t stride = width + value_field_width;
  const auto field = [&](std::int64_t begin, std::int64_t count, const char*& first,
                         const char*& last) {
    const std::int64_t from = std::min(begin, size);
    const std::int64_t to = std::min(begin + count, size);
    first = line.data + from;
    last = line.data + to;
  };
  std::size_t count = 0;
  for (std::int64_t k = 0; k < records_per_line; ++k) {
    const char* first = nullptr;
    const char* last = nullptr;
    field(k * stride, width, first, last);
    Record& record = records[count];  // count < records_per_line
    if (!read_integer(first, last, record.node)) {
      break;
    }
    field(k * stride + width, value_field_width, first, last);
    record.value = 0.0;
    read_field_double(first, last, record.value);
    record.rounded = Millionths{};
    record.digits = MillionthsDigits{};
    record.node_chars = 0;
    record.state = ValueState::double_only;
    ++count;
  }
  return count;
}

namespace {

// The size of the line end (CR LF or LF) that follows the first size bytes
// of ahead, where those and two more are in view; 0 where there is none.
std::size_t line_end_after(std::span<const char> ahead, std::size_t size) {
  if (ahead.size() < size + 2) {
    return 0;
  }
  if (ahead[size] == '\n') {
    return 1;
  }
  return ahead[size] == '\r' && ahead[size + 1] == '\n' ? 2 : 0;
}

// The five records of such a line, when the quick field readers take every
// field. Each accepted field holds only blanks, digits, points, signs and E
// or e: so the line holds no NUL and no line feed before its end, and its
// records are exactly what cut_record_line would find. Always inlined, as
// the field readers are (quick_fields.cpp): the record loop's body.
template <RecordValues values>
[[gnu::always_inline]] inline bool read_five_records(const char* text, std::size_t width,
                                                     std::array<Record, records_per_line>& records,
                                                     ValueShapes& shapes) {
  const std::size_t stride = width + quick_value_field;
  for (std::size_t k = 0; k < records_per_line; ++k) {
    const char* const node_field = text + k * stride;  // 8 bytes readable: a value field follows
    Record& record = records[k];
    QuickValue value;
    if (!read_node_field_quickly<values>(node_field, width, record.node, record.node_chars) ||
        !read_value_field_quickly<values>(node_field + width, value, shapes)) {
      return false;
    }
    record.value = values == RecordValues::with_double ? value.value : 0.0;
    record.rounded = value.rounded;
    if constexpr (values == RecordValues::for_writing) {
      record.digits = value.digits;  // else never set: digits stay 0
    }
    record.state = value.state;
  }
  return true;
}

template <RecordValues values>
bool read_full_line(LineReader& source, int node_width,
                    std::array<Record, records_per_line>& records, ValueShapes& shapes) {
  if (node_width < 1 || node_width > static_cast<int>(max_quick_integer_field)) {
    return false;
  }
  const auto width = static_cast<std::size_t>(node_width);
  // The line has exactly the columns of five records, then its line end: at
  // most 92 bytes, one piece.
  const std::size_t size = records_per_line * (width + quick_value_field);
  static_assert(records_per_line * (max_quick_integer_field + quick_value_field) + 2 <=
                max_line_piece);
  const std::span<const char> ahead = peek_bytes(source, size + 2);
  const std::size_t line_end = line_end_after(ahead, size);
  if (line_end == 0 || !read_five_records<values>(ahead.data(), width, records, shapes)) {
    return false;
  }
  skip_line(source, size + line_end);
  return true;
}

}  // namespace

bool read_full_record_line(LineReader& source, int node_width,
                           std::array<Record, records_per_line>& records, ValueShapes& shapes,
                           RecordValues values) {
  switch (values) {
    case RecordValues::for_writing:
      return read_full_line<RecordValues::for_writing>(source, node_width, records, shapes);
    case RecordValues::for_ranges:
      return read_full_line<RecordValues::for_ranges>(source, node_width, records, shapes);
    case RecordValues::with_double:
      return read_full_line<RecordValues::with_double>(source, node_width, records, shapes);
  }
  return false;
}

}  // namespace rivlok
