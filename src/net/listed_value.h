// A value as the net file writes it, held so that it can be compared and
// written again without the record it came from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/check.h"
#include "text/millionths.h"
#include "text/record.h"

namespace rivlok {

// A value as the net file writes it: its millionths where it has them, else
// the value itself (10^10 or more in size, or not finite; written as
// format_fixed writes it, net/fixed_format.h).
struct ListedValue {
  bool has_millionths = true;
  Millionths millionths{};
  double value = 0.0;  // where !has_millionths

  bool operator==(const ListedValue&) const = default;
};

// The value of a record as the net file writes it: from its rounding where
// the reader knows it, else from its double.
ListedValue listed_value(const Record& record);

// A number for each listed value, ordered as the values the texts show: a
// negative value that rounds to zero ("-0.000000") lies below zero, a
// negative zero is zero. Two values have the same key exactly when they have
// the same text. Since the rounding never reverses the order of two values,
// the smallest and largest keys of a block are the texts of its smallest and
// largest values.
std::int64_t order_key(const ListedValue& value);

// order_key of a value with millionths, for a caller that has them.
inline std::int64_t millionths_key(Millionths m) {
  // A magnitude from a value below 10^10 in size, or from a value field
  // (below 10^9): below 2^54, so the key lies below 2^55 in size.
  RIVLOK_ASSERT(m.magnitude < (std::uint64_t{1} << 54U));
  const auto twice = static_cast<std::int64_t>(2 * m.magnitude);
  return m.negative ? -1 - twice : twice;
}

// Writes a listed value as the net file writes it, without padding; returns
// the number of characters. out has room for max_fixed_chars
// (fixed_format.h).
std::size_t write_listed_value(const ListedValue& value, char* out);

}  // namespace rivlok
