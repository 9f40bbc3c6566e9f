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

// The magnitude of a Millionths below 10^16 as its 16 digits (leading zeros
// included), one a lane: lane i (bits 8(i % 8) to 8(i % 8) + 7 of low for
// i < 8, of high from 8 on) holds the digit of 10^(9 - i), so lane 9 the
// units and lane 15 the sixth decimal.
struct MillionthsDigits {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  bool operator==(const MillionthsDigits&) const = default;
};

// The magnitude whose digits these are (every lane 0-9).
inline std::uint64_t magnitude_of(MillionthsDigits digits) {
  std::uint64_t magnitude = 0;
  for (unsigned lane = 0; lane < 16; ++lane) {
    const std::uint64_t word = lane < 8 ? digits.low : digits.high;
    magnitude = magnitude * 10 + ((word >> (8 * (lane % 8))) & 0xFFU);
  }
  return magnitude;
}

}  // namespace rivlok
