#include "transient/record_lines.h"

#include <algorithm>

#include "text/ascii_number.h"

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
    read_real(first, last, record.value);
    ++count;
  }
  return count;
}

}  // namespace rivlok
