// A value as the target writes it: rounded half up at the sixth decimal and
// held as a whole number of millionths with its sign.
#pragma once

#include <cstdint>

namespace rivlok {

// The text is magnitude / 10^6, the point and the six decimals of
// magnitude % 10^6, after a minus sign when negative. negative is value < 0:
// false for a negative zero, true for a negative value that rounds to zero.
struct Millionths {
  std::uint64_t magnitude = 0;
  bool negative = false;

  bool operator==(const Millionths&) const = default;
};

}  // namespace rivlok
