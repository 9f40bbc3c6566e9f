/*
 * Spells a double through std::to_chars, with infinities handled apart and no terminating NUL.
 */
#include "text/shortest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace rivlok {

std::size_t write_shortest(double value, char* out) {
  // std::to_chars would write inf here, not a number's digits.
  if (std::isinf(value)) {
    const std::string_view text = value < 0 ? "-1e999" : "1e999";
    std::copy(text.begin(), text.end(), out);
    return text.size();
  }
  const std::to_chars_result result = std::to_chars(out, out + max_shortest_chars, value);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace rivlok
