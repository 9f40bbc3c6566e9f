#include "net/net_writer.h"

#include <array>
#include <cstring>

#include "net/decimal_digits.h"
#include "net/fixed_format.h"

namespace rivlok {

namespace {

constexpr std::size_t value_width = 14;

// Writes n in decimal with its sign; returns the number of characters.
std::size_t write_integer(std::int64_t n, char* out) {
  const bool negative = n < 0;
  const auto magnitude =
      negative ? 0U - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  if (negative) {
    *out = '-';
  }
  return (negative ? 1U : 0U) + write_decimal(magnitude, out + (negative ? 1 : 0));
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
  char* const line = reserve_output(target);
  char* p = line;
  std::array<char, max_fixed_chars> text;  // NOLINT: written before it is read
  const std::size_t value_size = format_fixed(value, text.data());
  if (value_size < value_width) {
    std::memset(p, ' ', value_width - value_size);
    p += value_width - value_size;
  }
  std::memcpy(p, text.data(), value_size);
  p += value_size;
  *p++ = ' ';
  *p++ = ' ';

  std::array<char, 24> digits;  // NOLINT: written before it is read
  const char* const node_text = digits.data();
  const std::size_t node_size = write_integer(node, digits.data());
  const std::uint64_t padding = format.node_width > node_size ? format.node_width - node_size : 0;
  if (padding > max_direct_write - max_fixed_chars - 64) {
    // A very wide node column: write what is built so far and pad in steps.
    target.size += static_cast<std::size_t>(p - line);
    if (!format.left_aligned) {
      put_repeated(target, ' ', padding);
    }
    put_bytes(target, node_text, node_size);
    if (format.left_aligned) {
      put_repeated(target, ' ', padding);
    }
    put_bytes(target, ",\r\n", 3);
    return;
  }
  const auto pad = static_cast<std::size_t>(padding);
  if (!format.left_aligned) {
    std::memset(p, ' ', pad);
    p += pad;
  }
  std::memcpy(p, node_text, node_size);
  p += node_size;
  if (format.left_aligned) {
    std::memset(p, ' ', pad);
    p += pad;
  }
  *p++ = ',';
  *p++ = '\r';
  *p++ = '\n';
  target.size += static_cast<std::size_t>(p - line);
}

}  // namespace rivlok
