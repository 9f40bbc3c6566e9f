#include "net/net_writer.h"

#include <cstring>

#include "net/decimal_digits.h"

namespace rivlok {

namespace {

constexpr std::size_t value_width = 14;

// The most blanks a record line pads its node number with inside the room
// that reserve_output gives; more go through put_repeated. The room holds the
// longest value text, the two blanks, this padding, a sign, 20 digits, the
// comma and the line end.
constexpr std::size_t max_padding_in_place = 640;
static_assert(max_fixed_chars + 2 + max_padding_in_place + 1 + 20 + 3 <= max_direct_write);

// Puts count blanks at p, which lies in the room reserve_output gave, and
// returns where the line goes on (in such room again).
char* put_many_blanks(OutputBuffer& target, char* p, std::uint64_t count) {
  if (count <= max_padding_in_place) {
    std::memset(p, ' ', static_cast<std::size_t>(count));
    return p + count;
  }
  commit_output(target, p);
  put_repeated(target, ' ', count);
  return reserve_output(target);
}

// The same, the usual few blanks as one store of a fixed size.
inline char* put_blanks(OutputBuffer& target, char* p, std::uint64_t count) {
  constexpr std::size_t blank_run = 16;
  static_assert(blank_run <= max_padding_in_place);
  if (count > blank_run) {
    return put_many_blanks(target, p, count);
  }
  std::memset(p, ' ', blank_run);
  return p + count;
}

// The rest of a record line after its value, from p on: two blanks, the node
// number in its column, the comma and the line end.
void finish_record(OutputBuffer& target, const RecordFormat& format, char* p, std::int64_t node) {
  *p++ = ' ';
  *p++ = ' ';
  const bool negative = node < 0;
  const auto magnitude =
      negative ? 0U - static_cast<std::uint64_t>(node) : static_cast<std::uint64_t>(node);
  const std::size_t digits = decimal_size(magnitude);
  const std::size_t size = digits + (negative ? 1U : 0U);
  const std::uint64_t padding = format.node_width > size ? format.node_width - size : 0;
  if (!format.left_aligned) {
    p = put_blanks(target, p, padding);
  }
  if (negative) {
    *p++ = '-';
  }
  write_digits(magnitude, p, digits);
  p += digits;
  if (format.left_aligned) {
    p = put_blanks(target, p, padding);
  }
  *p++ = ',';
  *p++ = '\r';
  *p++ = '\n';
  commit_output(target, p);
}

}  // namespace

void write_net_header(OutputBuffer& target, const char* type) {
  for (const char* line_feed = std::strchr(type, '\n'); line_feed != nullptr;
       line_feed = std::strchr(type, '\n')) {
    put_bytes(target, type, static_cast<std::size_t>(line_feed - type));
    put_bytes(target, "\r\n", 2);
    type = line_feed + 1;
  }
  put_bytes(target, type, std::strlen(type));
  put_bytes(target, "\r\n", 2);
}

RecordFormat make_record_format(int output_node_width) {
  RecordFormat format;
  format.left_aligned = output_node_width < 0;
  const auto width = static_cast<std::int64_t>(output_node_width);
  format.node_width = static_cast<std::uint64_t>(width < 0 ? -width : width);
  return format;
}

void write_net_record(OutputBuffer& target, const RecordFormat& format, double value,
                      std::int64_t node) {
  if (Millionths millionths; to_millionths(value, millionths)) {
    write_net_record(target, format, millionths, node);
    return;
  }
  char* const line = reserve_output(target);
  finish_record(target, format, line + format_fixed(value, value_width, line), node);
}

void write_net_record(OutputBuffer& target, const RecordFormat& format, Millionths value,
                      std::int64_t node) {
  if (write_common_record(target, format, value, node, 0)) {
    return;
  }
  char* const line = reserve_output(target);
  finish_record(target, format, line + write_millionths(value, value_width, line), node);
}

bool takes_net_lines(const RecordFormat& format, int node_width) {
  return wide_record_lines_available() && !format.left_aligned &&
         format.node_width <= max_wide_node_column && node_width >= 1 &&
         node_width <= static_cast<int>(max_wide_node_field);
}

WideLines write_net_lines(OutputBuffer& target, const RecordFormat& format,
                          std::span<const char> source, int node_width) {
  RIVLOK_ASSERT(takes_net_lines(format, node_width));
  // The room past reserve_output's, all of it: a flush at most every few
  // thousand lines.
  char* const room = reserve_output(target);
  static_assert(wide_line_target_room <= max_direct_write);
  const WideLines done =
      write_wide_lines(source, static_cast<std::size_t>(node_width),
                       static_cast<std::size_t>(format.node_width), {room, output_room(target)});
  commit_output_run(target, done.written);
  return done;
}

void write_other_record(OutputBuffer& target, const RecordFormat& format, const Record& record) {
  switch (record.state) {
    case ValueState::digits:
      write_net_record(target, format,
                       Millionths{magnitude_of(record.digits), record.rounded.negative},
                       node_number(record));
      return;
    case ValueState::rounded:
      write_net_record(target, format, record.rounded, node_number(record));
      return;
    case ValueState::double_only:
      write_net_record(target, format, record.value, node_number(record));
      return;
  }
}

}  // namespace rivlok
