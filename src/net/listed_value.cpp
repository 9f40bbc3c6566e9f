#include "net/listed_value.h"

#include <bit>
#include <cmath>

#include "net/fixed_format.h"
#include "text/check.h"

namespace rivlok {

ListedValue listed_value(const Record& record) {
  ListedValue value;
  if (record.state == ValueState::rounded) {
    value.millionths = record.rounded;
  } else if (!to_millionths(record.value, value.millionths)) {
    value.has_millionths = false;
    value.value = record.value;
  }
  return value;
}

std::int64_t order_key(const ListedValue& value) {
  if (value.has_millionths) {
    return millionths_key(value.millionths);
  }
  // 10^10 or more in size: the bits of a positive double grow with its
  // value, and from 10^10 on they are at least 2^62, beyond every key above.
  const auto bits = std::bit_cast<std::uint64_t>(std::fabs(value.value));
  RIVLOK_ASSERT(bits >= std::bit_cast<std::uint64_t>(1e10) && bits < (std::uint64_t{1} << 63U));
  const auto key = static_cast<std::int64_t>(bits);
  return std::signbit(value.value) ? -key : key;
}

std::size_t write_listed_value(const ListedValue& value, char* out) {
  static_assert(max_fixed_chars >= max_millionths_chars);
  return value.has_millionths ? write_millionths(value.millionths, 0, out)
                              : format_fixed(value.value, 0, out);
}

}  // namespace rivlok
