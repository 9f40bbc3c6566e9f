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
  if (format_fixed_right_aligned(value, p, value_width)) {
    p += value_width;
  } else {
    std::array<char, max_fixed_chars> text;  // NOLINT: written before it is read
    const std::size_t value_size = format_fixed(value, text.data());
    if (value_size < value_width) {
      std::memset(p, ' ', value_width - value_size);
      p += value_width - value_size;
    }
    std::memcpy(p, text.data(), value_size);
    p += value_size;
  }
  *p++ = ' ';
  *p++ = ' ';

  const bool negative = node < 0;
  const auto magnitude =
      negative ? 0U - static_cast<std::uint64_t>(node) : static_cast<std::uint64_t>(node);
  const std::size_t node_size = decimal_size(magnitude) + (negative ? 1U : 0U);
  const std::uint64_t padding = format.node_width > node_size ? format.node_width - node_size : 0;
  if (padding > max_direct_write - max_fixed_chars - 64) {
    // A very wide node column: write what is built so far and pad in steps.
    target.size += static_cast<std::size_t>(p - line);
    std::array<char, 24> digits;  // NOLINT: written before it is read
    const std::size_t size = write_integer(node, digits.data());
    if (!format.left_aligned) {
      put_repeated(target, ' ', padding);
    }
    put_bytes(target, digits.data(), size);
    if (format.left_aligned) {
      put_repeated(target, ' ', padding);
    }
    put_bytes(target, ",\r\n", 3);
    return;
  }
  const auto pad = static_cast<std::size_t>(padding);
  if (!format.left_aligned) {
    for (std::size_t i = 0; i < pad; ++i) {
      *p++ = ' ';
    }
  }
  if (negative) {
    *p++ = '-';
  }
  write_digits(magnitude, p, node_size - (negative ? 1U : 0U));
  p += node_size - (negative ? 1U : 0U);
  if (format.left_aligned) {
    for (std::size_t i = 0; i < pad; ++i) {
      *p++ = ' ';
    }
  }
  *p++ = ',';
  *p++ = '\r';
  *p++ = '\n';
  target.size += static_cast<std::size_t>(p - line);
}

}  // namespace rivlok
