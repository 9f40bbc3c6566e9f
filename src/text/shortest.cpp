#include "text/shortest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/bits.h"
#include "text/check.h"
#include "text/decimal_text.h"

namespace rivlok {

namespace {

// The largest whole number the quick way takes as a value's digits.
constexpr double quick_digits_limit = 0x1p50;

// The quick way to the shortest spelling: most values met here (a time
// label's number, a value as listed) are a short decimal, n / 10^k for a
// whole n. Tried for k = 0, 1, ... while n stays at most 2^50 and 10^k an
// exact double (k <= 22), the first k for which n / 10^k is the magnitude
// again gives the shortest digits. Why these are the shortest spelling's
// (the digits std::to_chars gives):
// - n / 10^k is a division of two exact doubles (n < 2^53), so where double
//   arithmetic rounds once it is the double nearest the decimal n * 10^-k:
//   that decimal reads back as the magnitude.
// - The reals that read back as the magnitude a lie within an interval no
//   wider than ulp(a) <= a * 2^-52, while decimals of k places lie 10^-k
//   apart, and 10^-k is about a / n >= a * 2^-50: the interval holds no other
//   decimal of k places.
// - A spelling of fewer digits would be a decimal of fewer places in the
//   interval: m * 10^-j with j < k. Then a * 10^j lies within
//   a * 2^-53 * 10^j <= m * 2^-53 < 1/8 of m, the product as computed within
//   as much again, so rounding it gives m and the try at j would have ended
//   there.
// Anything else (more digits, a smaller or larger value, double arithmetic
// that rounds twice) is left to std::to_chars. Returns false for those;
// else digits (no trailing zero) and exponent, the magnitude being
// digits * 10^exponent.
bool short_decimal(double magnitude, std::uint64_t& digits, int& exponent) {
  RIVLOK_ASSERT(magnitude > 0 && std::isfinite(magnitude));
  if constexpr (!double_operations_round_once) {
    return false;
  }
  for (std::size_t k = 0; k < exact_double_powers_of_ten.size(); ++k) {
    const double scaled = magnitude * exact_double_powers_of_ten[k];
    if (!(scaled <= quick_digits_limit)) {
      return false;
    }
    // Rounded to the nearest whole number (a fraction of a double is exact).
    auto n = static_cast<std::uint64_t>(scaled);
    n += scaled - static_cast<double>(n) >= 0.5 ? 1 : 0;
    if (n != 0 && static_cast<double>(n) / exact_double_powers_of_ten[k] == magnitude) {
      digits = n;
      exponent = -static_cast<int>(k);
      while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
      }
      return true;
    }
  }
  return false;
}

// digits * 10^exponent as std::to_chars spells it: as printf's %f or %e
// would, whichever is shorter, %f where both are as long; %e with at least
// two exponent digits.
std::size_t spell_decimal(bool negative, std::uint64_t digits, int exponent, char* out) {
  const auto count = static_cast<int>(decimal_digit_count(digits));
  const int scientific = exponent + count - 1;  // the %e form's exponent
  RIVLOK_ASSERT(scientific > -100 && scientific < 100);
  const int e_size = count + (count > 1 ? 1 : 0) + 4;  // d[.ddd]e+XX
  int f_size = 0;
  if (exponent >= 0) {
    f_size = count + exponent;  // ddd000
  } else if (-exponent < count) {
    f_size = count + 1;  // dd.ddd
  } else {
    f_size = 2 - exponent;  // 0.000ddd
  }
  // Put together in scratch, where the digits' words may reach past the
  // spelling's end, then moved to out, which has room for max_shortest_chars.
  std::array<char, max_shortest_chars + 8> scratch{};
  char* at = scratch.data();
  if (negative) {
    *at++ = '-';
  }
  // The digits of n, size of them (leading zeros included), put where they go.
  const auto put_digits = [&at](std::uint64_t n, int size) {
    put_decimal_digits(at, n, static_cast<std::size_t>(size));
    at += size;
  };
  if (f_size <= e_size) {
    if (exponent >= 0) {
      put_digits(digits, count);
      at = std::fill_n(at, exponent, '0');
    } else if (-exponent < count) {
      // The digits split at the point: -exponent of them after it.
      const std::uint64_t below = powers_of_ten_64[static_cast<std::size_t>(-exponent)];
      put_digits(digits / below, count + exponent);
      *at++ = '.';
      put_digits(digits % below, -exponent);
    } else {
      *at++ = '0';
      *at++ = '.';
      at = std::fill_n(at, -exponent - count, '0');
      put_digits(digits, count);
    }
  } else {
    // The first digit, then the count - 1 after the point.
    const std::uint64_t below = powers_of_ten_64[static_cast<std::size_t>(count - 1)];
    put_digits(digits / below, 1);
    if (count > 1) {
      *at++ = '.';
      put_digits(digits % below, count - 1);
    }
    *at++ = 'e';
    *at++ = scientific < 0 ? '-' : '+';
    const int size = scientific < 0 ? -scientific : scientific;
    *at++ = static_cast<char>('0' + size / 10);
    *at++ = static_cast<char>('0' + size % 10);
  }
  const auto written = static_cast<std::size_t>(at - scratch.data());
  RIVLOK_ASSERT(written <= max_shortest_chars);
  std::memcpy(out, scratch.data(), max_shortest_chars);
  return written;
}

}  // namespace

std::size_t write_shortest(double value, char* out) {
  if (std::isinf(value)) {
    const std::string_view text = value < 0 ? "-1e999" : "1e999";
    std::copy(text.begin(), text.end(), out);
    return text.size();
  }
  std::uint64_t digits = 0;
  int exponent = 0;
  if (value != 0 && !std::isnan(value) && short_decimal(std::fabs(value), digits, exponent)) {
    return spell_decimal(std::signbit(value), digits, exponent, out);
  }
  const std::to_chars_result result = std::to_chars(out, out + max_shortest_chars, value);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace rivlok
