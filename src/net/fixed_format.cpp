#include "net/fixed_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rivlok {

namespace {

constexpr int significant_digits = 17;
constexpr int decimals = 6;

// 17 significant digits of a positive finite double and the place of the
// first: the value is 0.d1d2...d17 times 10^point, so point is the number of
// digits before the decimal point (zero or negative for values below 0.1).
struct Digits17 {
  std::array<char, significant_digits> digit{};
  int point = 0;
};

// A non-negative integer of up to 2560 bits in 32-bit limbs, least
// significant first: enough for 2^1024 and for 2^53 * 5^1074, the largest
// integers the exact expansion of a double needs.
struct BigInteger {
  std::array<std::uint32_t, 81> limb{};
  std::size_t size = 0;
};

void multiply_small(BigInteger& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n.size; ++i) {
    const std::uint64_t product = std::uint64_t{n.limb[i]} * factor + carry;
    n.limb[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32U;
  }
  if (carry != 0) {
    n.limb[n.size++] = static_cast<std::uint32_t>(carry);
  }
}

void shift_left(BigInteger& n, unsigned bits) {
  const std::size_t words = bits / 32;
  const unsigned rest = bits % 32;
  n.limb[n.size] = 0;
  for (std::size_t i = n.size + 1; i-- > 0;) {
    const std::uint32_t high = n.limb[i] << rest;
    const std::uint32_t low = (rest != 0 && i > 0) ? n.limb[i - 1] >> (32 - rest) : 0U;
    n.limb[i + words] = high | low;
  }
  for (std::size_t i = 0; i < words; ++i) {
    n.limb[i] = 0;
  }
  n.size += words + 1;
  while (n.size > 0 && n.limb[n.size - 1] == 0) {
    --n.size;
  }
}

// Divides by 10^9 in place and returns the remainder.
std::uint32_t divide_billion(BigInteger& n) {
  std::uint64_t remainder = 0;
  for (std::size_t i = n.size; i-- > 0;) {
    const std::uint64_t current = (remainder << 32U) | n.limb[i];
    n.limb[i] = static_cast<std::uint32_t>(current / 1'000'000'000U);
    remainder = current % 1'000'000'000U;
  }
  while (n.size > 0 && n.limb[n.size - 1] == 0) {
    --n.size;
  }
  return static_cast<std::uint32_t>(remainder);
}

// The exact value of a positive finite double is f * 2^e. Written as an
// integer N times 10^scale (N = f * 2^e for e >= 0, N = f * 5^-e with
// scale = e otherwise), its decimal digits are those of N.
Digits17 exact_digits17(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52U) & 0x7FFU);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52U) - 1);
  int exponent = 0;
  if (biased == 0) {
    exponent = -1074;
  } else {
    fraction |= std::uint64_t{1} << 52U;
    exponent = biased - 1075;
  }
  BigInteger n;
  n.limb[0] = static_cast<std::uint32_t>(fraction);
  n.limb[1] = static_cast<std::uint32_t>(fraction >> 32U);
  n.size = n.limb[1] != 0 ? 2 : 1;
  int scale = 0;
  if (exponent >= 0) {
    shift_left(n, static_cast<unsigned>(exponent));
  } else {
    scale = exponent;
    int fives = -exponent;
    constexpr std::uint32_t five_13 = 1'220'703'125U;  // 5^13
    for (; fives >= 13; fives -= 13) {
      multiply_small(n, five_13);
    }
    for (; fives > 0; --fives) {
      multiply_small(n, 5);
    }
  }
  // All decimal digits of N, least significant chunk first, written from the
  // back of the text.
  std::array<char, 800> text{};
  std::size_t start = text.size();
  while (n.size > 0) {
    std::uint32_t chunk = divide_billion(n);
    for (int i = 0; i < 9; ++i) {
      text[--start] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  while (text[start] == '0') {
    ++start;
  }
  const auto count = static_cast<int>(text.size() - start);

  Digits17 result;
  result.point = count + scale;
  for (int i = 0; i < significant_digits; ++i) {
    result.digit[static_cast<std::size_t>(i)] =
        i < count ? text[start + static_cast<std::size_t>(i)] : '0';
  }
  // Half up on the 18th digit.
  if (count > significant_digits && text[start + significant_digits] >= '5') {
    int i = significant_digits - 1;
    for (; i >= 0 && result.digit[static_cast<std::size_t>(i)] == '9'; --i) {
      result.digit[static_cast<std::size_t>(i)] = '0';
    }
    if (i >= 0) {
      ++result.digit[static_cast<std::size_t>(i)];
    } else {
      result.digit[0] = '1';  // 99...9 became 100...0: one more integer digit
      ++result.point;
    }
  }
  return result;
}

std::size_t write_text(char* out, const char* text) {
  const std::size_t size = std::strlen(text);
  std::copy_n(text, size, out);
  return size;
}

}  // namespace

std::size_t format_fixed(double value, char* out) {
  if (std::isnan(value)) {
    return write_text(out, std::signbit(value) ? "-1.#IND00" : "1.#QNAN0");
  }
  if (std::isinf(value)) {
    return write_text(out, value < 0 ? "-1.#INF00" : "1.#INF00");
  }
  if (value == 0) {
    return write_text(out, "0.000000");
  }
  const Digits17 digits = exact_digits17(std::fabs(value));

  // The digits from the highest integer place (at least the units) down to
  // the seventh decimal; places beyond the 17 significant digits are 0.
  const int integer_places = digits.point > 0 ? digits.point : 1;
  const int places = integer_places + decimals + 1;
  std::array<char, max_fixed_chars> fixed{};
  std::memset(fixed.data(), '0', static_cast<std::size_t>(places));
  for (int i = 0; i < significant_digits; ++i) {
    const int place = i + integer_places - digits.point;
    if (place < places) {
      fixed[static_cast<std::size_t>(place)] = digits.digit[static_cast<std::size_t>(i)];
    }
  }
  // Half up at the sixth decimal.
  bool carry_out = false;
  if (fixed[static_cast<std::size_t>(places - 1)] >= '5') {
    int i = places - 2;
    for (; i >= 0 && fixed[static_cast<std::size_t>(i)] == '9'; --i) {
      fixed[static_cast<std::size_t>(i)] = '0';
    }
    if (i >= 0) {
      ++fixed[static_cast<std::size_t>(i)];
    } else {
      carry_out = true;
    }
  }
  char* p = out;
  if (value < 0) {
    *p++ = '-';
  }
  if (carry_out) {
    *p++ = '1';
  }
  const auto integer_count = static_cast<std::size_t>(integer_places);
  std::memcpy(p, fixed.data(), integer_count);
  p += integer_count;
  *p++ = '.';
  std::memcpy(p, fixed.data() + integer_count, decimals);
  p += decimals;
  return static_cast<std::size_t>(p - out);
}

}  // namespace rivlok
