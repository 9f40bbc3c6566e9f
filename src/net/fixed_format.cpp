#include "net/fixed_format.h"

#include "net/decimal_digits.h"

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
  while (start + 1 < text.size() && text[start] == '0') {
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

// The fast exact path, for values from about 1e-21 to 1e18 (every value a
// ten-column field can hold but the smallest). With v = f * 2^e and k chosen
// so that v * 10^k has 18 or 19 digits, Q = floor(f * 10^k * 2^e) is exact
// in 192-bit integer arithmetic (f < 2^53, 10^k < 2^127), and Q's leading
// 18 digits are the truncated 18 significant digits that step 1 needs.

struct Wide {  // 192 bits, least significant limb first
  std::uint64_t limb[3];
};

// a * b as 128 bits: high limb returned, low limb stored.
std::uint64_t multiply_64(std::uint64_t a, std::uint64_t b, std::uint64_t& low) {
#if defined(__SIZEOF_INT128__)
  __extension__ using uint128 = unsigned __int128;  // a compiler extension, hence the marker
  const auto product = static_cast<uint128>(a) * b;
  low = static_cast<std::uint64_t>(product);
  return static_cast<std::uint64_t>(product >> 64U);
#else
  const std::uint64_t a_low = a & 0xFFFFFFFFU;
  const std::uint64_t a_high = a >> 32U;
  const std::uint64_t b_low = b & 0xFFFFFFFFU;
  const std::uint64_t b_high = b >> 32U;
  const std::uint64_t ll = a_low * b_low;
  const std::uint64_t lh = a_low * b_high;
  const std::uint64_t hl = a_high * b_low;
  const std::uint64_t hh = a_high * b_high;
  const std::uint64_t middle = (ll >> 32U) + (lh & 0xFFFFFFFFU) + (hl & 0xFFFFFFFFU);
  low = (middle << 32U) | (ll & 0xFFFFFFFFU);
  return hh + (lh >> 32U) + (hl >> 32U) + (middle >> 32U);
#endif
}

// 10^k for k = 0 to 38 as two 64-bit limbs (high, low).
struct PowerOfTen {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr std::array<PowerOfTen, 39> powers_of_ten = [] {
  std::array<PowerOfTen, 39> table{};
  std::uint64_t high = 0;
  std::uint64_t low = 1;
  for (auto& entry : table) {
    entry = {high, low};
    // times 10, in 32-bit pieces so that it stays a constant expression
    const std::uint64_t l0 = (low & 0xFFFFFFFFU) * 10;
    const std::uint64_t l1 = (low >> 32U) * 10 + (l0 >> 32U);
    low = (l1 << 32U) | (l0 & 0xFFFFFFFFU);
    high = high * 10 + (l1 >> 32U);
  }
  return table;
}();

constexpr std::uint64_t ten_to_17 = 100'000'000'000'000'000U;
constexpr std::uint64_t ten_to_18 = 1'000'000'000'000'000'000U;

// Writes n / 10^6, the point and six decimals of n % 10^6.
std::size_t write_millionths(std::uint64_t n, char* out) {
  const auto whole = n / 1'000'000U;
  auto fraction = static_cast<std::uint32_t>(n % 1'000'000U);
  std::size_t size = 1;
  if (whole < 10) {
    out[0] = static_cast<char>('0' + whole);
  } else {
    size = write_decimal(whole, out);
  }
  char* p = out + size;
  *p = '.';
  // Six decimals as three digit pairs, in 32-bit arithmetic.
  for (std::size_t i = 3; i-- > 0;) {
    const std::uint32_t pair = 2 * (fraction % 100);
    fraction /= 100;
    p[1 + 2 * i] = digit_pairs[pair];
    p[2 + 2 * i] = digit_pairs[pair + 1];
  }
  return size + 1 + decimals;
}

// n / 10^shift rounded half up, for shift 1 to 17; each divisor a constant
// so that no division instruction is needed.
template <std::uint64_t divisor>
std::uint64_t divide_half_up(std::uint64_t n) {
  return (n + divisor / 2) / divisor;  // n < 10^17: no overflow
}

std::uint64_t divide_by_power_half_up(std::uint64_t n, int shift) {
  switch (shift) {
    case 1:
      return divide_half_up<10U>(n);
    case 2:
      return divide_half_up<100U>(n);
    case 3:
      return divide_half_up<1'000U>(n);
    case 4:
      return divide_half_up<10'000U>(n);
    case 5:
      return divide_half_up<100'000U>(n);
    case 6:
      return divide_half_up<1'000'000U>(n);
    case 7:
      return divide_half_up<10'000'000U>(n);
    case 8:
      return divide_half_up<100'000'000U>(n);
    case 9:
      return divide_half_up<1'000'000'000U>(n);
    case 10:
      return divide_half_up<10'000'000'000U>(n);
    case 11:
      return divide_half_up<100'000'000'000U>(n);
    case 12:
      return divide_half_up<1'000'000'000'000U>(n);
    case 13:
      return divide_half_up<10'000'000'000'000U>(n);
    case 14:
      return divide_half_up<100'000'000'000'000U>(n);
    case 15:
      return divide_half_up<1'000'000'000'000'000U>(n);
    case 16:
      return divide_half_up<10'000'000'000'000'000U>(n);
    case 17:
      return divide_half_up<100'000'000'000'000'000U>(n);
    default:
      return 0;  // beyond: less than half a millionth
  }
}

// Step 1 for the fast range: the 17 digits r17 and the place of the first,
// the value being r17 * 10^(exponent10 - 16). False outside the range.
struct Rounded17 {
  std::uint64_t digits = 0;
  int exponent10 = 0;
};

bool round17_fast(double value, Rounded17& rounded) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52U) & 0x7FFU);
  if (biased == 0) {
    return false;  // zero or subnormal
  }
  const std::uint64_t f = (bits & ((std::uint64_t{1} << 52U) - 1)) | (std::uint64_t{1} << 52U);
  const int e = biased - 1075;
  // floor(log10(v)) is this estimate or one more (v lies in [2^b, 2^(b+1))).
  const int b = e + 52;
  int exponent10 = (b * 78913) >> 18U;
  const int k = 17 - exponent10;
  if (k < 0 || k > 38) {
    return false;
  }
  const PowerOfTen& power = powers_of_ten[static_cast<std::size_t>(k)];
  Wide x{};
  std::uint64_t carry_low = 0;
  x.limb[1] = multiply_64(f, power.low, x.limb[0]);
  x.limb[2] = multiply_64(f, power.high, carry_low);
  x.limb[1] += carry_low;
  x.limb[2] += x.limb[1] < carry_low ? 1U : 0U;
  std::uint64_t q = 0;
  if (e >= 0) {
    q = x.limb[0] << static_cast<unsigned>(e);  // v * 10^k < 10^19 fits: x is small here
  } else {
    const auto shift = static_cast<unsigned>(-e);
    const unsigned word = shift / 64;
    const unsigned rest = shift % 64;
    if (word >= 3) {
      return false;
    }
    q = x.limb[word] >> rest;
    if (rest != 0 && word + 1 < 3) {
      q |= x.limb[word + 1] << (64 - rest);
    }
  }
  if (q >= ten_to_18) {
    q /= 10;  // the estimate was one low; truncating twice is truncating once
    ++exponent10;
  }
  // Half up on the 18th digit.
  std::uint64_t r17 = q / 10 + (q % 10 >= 5 ? 1U : 0U);
  if (r17 == ten_to_17) {
    r17 = ten_to_17 / 10;
    ++exponent10;
  }
  rounded.digits = r17;
  rounded.exponent10 = exponent10;
  return true;
}

// Step 2 when the value is below 10^10: half up at the sixth decimal, in
// millionths, r17 * 10^(exponent10 - 10).
std::uint64_t millionths_of(const Rounded17& rounded) {
  return divide_by_power_half_up(rounded.digits, 10 - rounded.exponent10);
}

// The quickest path, for |value| < 10^7 (nearly every value in a result
// file): the millionths straight from one multiplication, when that provably
// gives what the two roundings give. With X = |value| * 10^6 exactly, the
// product p is within 1.2e-3 of X (half an ulp below 10^13), and the
// 17-digit value R * 10^6 is within 0.5e-4 of X (half a unit of the 17th
// digit, which lies at 10^-11 of the value or further right). Rounding R half
// up to an integer then gives the same as rounding p, unless p lies within
// that distance of a half: the answer is left to the exact path when p's
// fraction is within 0.01 of one half.
bool millionths_quick(double value, std::uint64_t& millionths) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e7)) {
    return false;
  }
  const double p = magnitude * 1e6;
  const auto whole = static_cast<std::uint64_t>(p);        // floor: p >= 0, p < 2^53
  const double fraction = p - static_cast<double>(whole);  // exact
  if (fraction > 0.49 && fraction < 0.51) {
    return false;
  }
  millionths = whole + (fraction > 0.5 ? 1U : 0U);
  return true;
}

// The millionths of a value below 10^10, by the quickest path that applies.
// Inline: the record writer calls it for every value.
inline bool millionths_fast(double value, std::uint64_t& millionths) {
  if (millionths_quick(value, millionths)) {
    return true;
  }
  Rounded17 rounded;
  if (!round17_fast(value, rounded) || rounded.exponent10 >= 10) {
    return false;
  }
  millionths = millionths_of(rounded);
  return true;
}

// Returns 0 when the value is outside the fast path's range.
std::size_t format_fixed_fast(double value, char* out) {
  char* p = out;
  if (value < 0) {
    *p++ = '-';
  }
  if (std::uint64_t millionths = 0; value != 0 && millionths_fast(value, millionths)) {
    return static_cast<std::size_t>(p - out) + write_millionths(millionths, p);
  }
  // From 10^10 on (rare): the millionths are r17 and exponent10 - 10 zeros,
  // with no rounding, and the point goes in before the last six digits.
  Rounded17 rounded;
  if (!round17_fast(value, rounded) || rounded.exponent10 < 10) {
    return 0;
  }
  p += write_decimal(rounded.digits, p);  // 17 digits
  const auto zeros = static_cast<std::size_t>(rounded.exponent10 - 10);
  std::memset(p, '0', zeros);
  p += zeros;
  std::memmove(p - decimals + 1, p - decimals, decimals);
  p[-decimals] = '.';
  return static_cast<std::size_t>(p + 1 - out);
}

std::size_t write_text(char* out, const char* text) {
  const std::size_t size = std::strlen(text);
  std::copy_n(text, size, out);
  return size;
}

}  // namespace

bool format_fixed_right_aligned(double value, char* field, std::size_t width) {
  std::uint64_t millionths = 0;
  if (value != 0 && !millionths_fast(value, millionths)) {
    return false;
  }
  // Backwards from the end of the field: six decimals, the point, the whole
  // part (at least one digit), the sign.
  char* p = field + width;
  for (int pair = 0; pair < 3; ++pair) {
    const auto two = static_cast<std::size_t>(millionths % 100) * 2;
    millionths /= 100;
    *--p = digit_pairs[two + 1];
    *--p = digit_pairs[two];
  }
  *--p = '.';
  do {
    if (p == field) {
      return false;
    }
    *--p = static_cast<char>('0' + millionths % 10);
    millionths /= 10;
  } while (millionths != 0);
  if (value < 0) {
    if (p == field) {
      return false;
    }
    *--p = '-';
  }
  while (p != field) {
    *--p = ' ';
  }
  return true;
}

std::size_t format_fixed(double value, char* out) {
  if (const std::size_t size = format_fixed_fast(value, out); size != 0) {
    return size;
  }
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
