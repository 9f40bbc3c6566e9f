#include "net/fixed_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "net/decimal_digits.h"
#include "text/check.h"

// Three methods give the digits, each for the values where it is exact:
//   - by one double multiplication: the millionths of |value| < 10^7 that are
//     not near a half (nearly every value in a result file);
//   - by a 192-bit integer product: the 17 digits of 2^-21 <= |value| < 2^60;
//   - by big-integer division: the 17 digits of a whole number of at least
//     2^60 (every double that large is a whole number).

namespace rivlok {

namespace {

constexpr std::size_t decimals = 6;
constexpr std::uint64_t one_million = powers_of_ten_64[decimals];

// A positive normal double as value = f * 2^e, 2^52 <= f < 2^53.
struct Binary {
  std::uint64_t f = 0;
  int e = 0;
};

Binary split_normal(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 52U);
  RIVLOK_ASSERT(biased > 0 && biased < 0x7FF);  // positive, normal, finite
  constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52U;
  return {(bits & (hidden_bit - 1)) | hidden_bit, biased - 1075};
}

// Step 1's result: the value is digits * 10^(exponent10 - 16) with
// 10^16 <= digits < 10^17, so exponent10 is the place of the first digit.
struct Rounded17 {
  std::uint64_t digits = 0;
  int exponent10 = 0;
};

// Step 1 from the 18 leading digits q of the exact value (truncated,
// 10^17 <= q < 10^18), the first at place exponent10: half up on the 18th.
Rounded17 round_at_18th_digit(std::uint64_t q, int exponent10) {
  RIVLOK_ASSERT(q >= powers_of_ten_64[17] && q < powers_of_ten_64[18]);
  std::uint64_t digits = q / 10 + (q % 10 >= 5 ? 1U : 0U);
  if (digits == powers_of_ten_64[17]) {  // 99...9 and a 5 or more: one digit longer
    digits = powers_of_ten_64[16];
    ++exponent10;
  }
  return {digits, exponent10};
}

// ---- By one double multiplication ----------------------------------------
//
// With X = |value| * 10^6 exactly, p = |value| * 10^6 in double arithmetic
// is within 2^-10 (about 9.8e-4, half an ulp below 2^44 > 10^13) of X, and
// the 17 digits R give R * 10^6 within 5e-5 of X (half a unit of the 17th
// digit, which lies at 10^-10 or further right, times 10^6). So p and
// R * 10^6 are less than 1.03e-3 apart: rounding p to the nearest integer
// gives what step 2 gives unless p's fraction is within that of one half.
// The method declines when the fraction is within 0.01 of one half. (Step 2
// and p can in fact disagree only when p's fraction is exactly one half, and
// that holds up to |value| < 2^52 / 10^6; the wide margin and the low limit
// rest on the plain bound above, which also covers a compiler that keeps p
// in extended precision. Values of 10^7 and more are rare.)
bool millionths_by_double_product(double magnitude, std::uint64_t& millionths) {
  if (!(magnitude < 1e7)) {
    return false;  // also not-a-number
  }
  const double p = magnitude * 1e6;
  const auto whole = static_cast<std::uint64_t>(p);        // floor: 0 <= p < 2^44
  const double fraction = p - static_cast<double>(whole);  // exact
  if (fraction > 0.49 && fraction < 0.51) {
    return false;
  }
  millionths = whole + (fraction > 0.5 ? 1U : 0U);
  return true;
}

// ---- By a 192-bit integer product ----------------------------------------
//
// For 2^b <= value < 2^(b+1) with -21 <= b <= 59: 2^-21 is below 4.9e-7,
// the least value whose p above can lie near a half; from 2^60 on, the
// general method below takes over.
constexpr int least_wide_product_exponent = -21;
constexpr int greatest_wide_product_exponent = 59;

// floor(log10(2^b)): 78913 / 2^18 is just below log10(2), close enough for
// the range of b, as checked below (it holds for |b| <= 1100).
constexpr int floor_log10_pow2(int b) { return (b * 78913) >> 18; }

constexpr bool floor_log10_pow2_is_exact() {
  for (int b = least_wide_product_exponent; b <= greatest_wide_product_exponent; ++b) {
    const int r = floor_log10_pow2(b);
    // 10^r <= 2^b < 10^(r + 1) in integers; for b < 0: 10^(-r-1) < 2^-b <= 10^-r
    const std::uint64_t power_of_two = std::uint64_t{1} << static_cast<unsigned>(b < 0 ? -b : b);
    const auto below = static_cast<std::size_t>(b < 0 ? -r - 1 : r);
    const bool exact =
        (b < 0) == (r < 0) && (b < 0 ? powers_of_ten_64[below] < power_of_two &&
                                           power_of_two <= powers_of_ten_64[below + 1]
                                     : powers_of_ten_64[below] <= power_of_two &&
                                           power_of_two < powers_of_ten_64[below + 1]);
    if (!exact) {
      return false;
    }
  }
  return true;
}
static_assert(floor_log10_pow2_is_exact());

// a * b as 128 bits from four 32-bit products: high limb returned, low limb
// stored. Plain C++ on every compiler; this method is off the common path.
std::uint64_t multiply_64(std::uint64_t a, std::uint64_t b, std::uint64_t& low) {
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
}

// 10^k for k = 0 to 24 as two 64-bit limbs.
struct PowerOfTen {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr std::array<PowerOfTen, 25> powers_of_ten_128 = [] {
  std::array<PowerOfTen, 25> table{};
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

// With value = f * 2^e and k = 17 - floor(log10(2^b)), b = e + 52, the
// value times 10^k lies in [10^17, 10^19): q = floor(f * 10^k * 2^e) holds
// the leading 18 or 19 digits. f * 10^k < 2^53 * 10^24 < 2^133 is exact in
// three 64-bit limbs, and a right shift by -e (at most 73) truncates it.
Rounded17 round17_by_wide_product(double magnitude) {
  const Binary binary = split_normal(magnitude);
  const int b = binary.e + 52;
  RIVLOK_ASSERT(b >= least_wide_product_exponent && b <= greatest_wide_product_exponent);
  int exponent10 = floor_log10_pow2(b);
  const PowerOfTen& power = powers_of_ten_128[static_cast<std::size_t>(17 - exponent10)];
  std::array<std::uint64_t, 3> x{};
  std::uint64_t carry = 0;
  x[1] = multiply_64(binary.f, power.low, x[0]);
  x[2] = multiply_64(binary.f, power.high, carry);
  x[1] += carry;
  x[2] += x[1] < carry ? 1U : 0U;
  std::uint64_t q = 0;
  if (binary.e >= 0) {
    // value >= 2^52: k <= 2, so f * 10^k < 2^60 and q < 10^19 < 2^64.
    RIVLOK_ASSERT(x[1] == 0 && binary.e <= 7);
    q = x[0] << static_cast<unsigned>(binary.e);
  } else {
    const auto shift = static_cast<unsigned>(-binary.e);
    const unsigned word = shift / 64;  // 0 or 1
    const unsigned rest = shift % 64;
    q = x[word] >> rest;
    if (rest != 0) {
      q |= x[word + 1] << (64 - rest);
    }
  }
  if (q >= powers_of_ten_64[18]) {
    q /= 10;  // the estimate was one low; truncating twice is truncating once
    ++exponent10;
  }
  return round_at_18th_digit(q, exponent10);
}

// ---- By big-integer division ---------------------------------------------

// A non-negative integer below 2^1024 in 32-bit limbs, least significant
// first.
struct BigInteger {
  std::array<std::uint32_t, 32> limb{};
  std::size_t size = 0;
};

void multiply(BigInteger& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n.size; ++i) {
    const std::uint64_t product = std::uint64_t{n.limb[i]} * factor + carry;
    n.limb[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32U;
  }
  if (carry != 0) {
    RIVLOK_ASSERT(n.size < n.limb.size());
    n.limb[n.size++] = static_cast<std::uint32_t>(carry);
  }
}

// Divides by 10^9 in place and returns the remainder.
std::uint32_t divide_by_billion(BigInteger& n) {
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

// value = f * 2^e with e >= 8: all its decimal digits, then the leading 18.
Rounded17 round17_of_whole_number(double magnitude) {
  const Binary binary = split_normal(magnitude);
  RIVLOK_ASSERT(binary.e >= 8);  // value >= 2^60
  BigInteger n;
  n.limb[0] = static_cast<std::uint32_t>(binary.f);
  n.limb[1] = static_cast<std::uint32_t>(binary.f >> 32U);
  n.size = 2;
  for (int left = binary.e; left > 0; left -= 31) {
    multiply(n, std::uint32_t{1} << static_cast<unsigned>(left < 31 ? left : 31));
  }
  // 309 digits at most (2^1024 has 309), nine at a time from the last; n is
  // not zero, so there is a first digit that is not 0.
  std::array<char, std::size_t{9} * 35> text{};
  std::size_t start = text.size();
  do {
    std::uint32_t chunk = divide_by_billion(n);
    RIVLOK_ASSERT(start >= 9);
    for (int i = 0; i < 9; ++i) {
      text[--start] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  } while (n.size > 0);
  while (text[start] == '0') {
    ++start;
  }
  const std::size_t count = text.size() - start;  // 19 or more: value >= 2^60 > 10^18
  std::uint64_t q = 0;
  for (std::size_t i = 0; i < 18; ++i) {
    q = q * 10 + static_cast<std::uint64_t>(text[start + i] - '0');
  }
  return round_at_18th_digit(q, static_cast<int>(count) - 1);
}

// ---- Writing -------------------------------------------------------------

// The text of a value of 10^10 or more: its 17 digits and exponent10 - 10
// zeros are its millionths (17 digits reach the sixth decimal at the
// furthest, so step 2 rounds nothing), with the point before the last six.
std::size_t write_rounded17(Rounded17 rounded, bool negative, char* out) {
  RIVLOK_ASSERT(rounded.exponent10 >= 10);
  char* p = out;
  if (negative) {
    *p++ = '-';
  }
  write_digits(rounded.digits, p, 17);
  p += 17;
  const auto zeros = static_cast<std::size_t>(rounded.exponent10 - 10);
  std::memset(p, '0', zeros);
  p += zeros;
  std::memmove(p - decimals + 1, p - decimals, decimals);
  p[-static_cast<std::ptrdiff_t>(decimals)] = '.';
  return static_cast<std::size_t>(p + 1 - out);
}

std::size_t write_text(const char* text, char* out) {
  const std::size_t size = std::strlen(text);
  std::copy_n(text, size, out);
  return size;
}

// The text of a value that to_millionths declines.
std::size_t format_beyond_millionths(double value, char* out) {
  if (std::isnan(value)) {
    return write_text(std::signbit(value) ? "-1.#IND00" : "1.#QNAN0", out);
  }
  if (std::isinf(value)) {
    return write_text(value < 0 ? "-1.#INF00" : "1.#INF00", out);
  }
  const double magnitude = std::fabs(value);            // 10^10 or more
  static_assert(greatest_wide_product_exponent == 59);  // the bound below is 2^(59 + 1)
  const Rounded17 rounded =
      magnitude < 0x1p60 ? round17_by_wide_product(magnitude) : round17_of_whole_number(magnitude);
  return write_rounded17(rounded, value < 0, out);
}

}  // namespace

bool to_millionths(double value, Millionths& millionths) {
  const double magnitude = std::fabs(value);
  std::uint64_t magnitude_millionths = 0;
  if (!millionths_by_double_product(magnitude, magnitude_millionths)) {
    if (!(magnitude < 1e10)) {
      return false;  // also not-a-number
    }
    // Near a half or 10^7 and more: step 2 on the 17 digits, half up in
    // millionths, R * 10^(exponent10 - 10). The value is at least 4.9e-7
    // and below 10^10, so that is a division by 10^1 to 10^17.
    const Rounded17 rounded = round17_by_wide_product(magnitude);
    const int shift = 10 - rounded.exponent10;
    RIVLOK_ASSERT(shift >= 1 && shift <= 17);
    const std::uint64_t divisor = powers_of_ten_64[static_cast<std::size_t>(shift)];
    magnitude_millionths = (rounded.digits + divisor / 2) / divisor;  // sum < 2 * 10^17
  }
  millionths = {magnitude_millionths, value < 0};
  return true;
}

std::size_t write_millionths(Millionths millionths, std::size_t width, char* out) {
  const std::uint64_t whole = millionths.magnitude / one_million;
  const std::size_t whole_size = decimal_size(whole);  // 0 has one digit
  const std::size_t size = (millionths.negative ? 1U : 0U) + whole_size + 1 + decimals;
  const std::size_t padding = width > size ? width - size : 0;
  // The usual padding (up to 8 blanks in a 14-column field) as one store of
  // a fixed size, which out has room for.
  constexpr std::size_t blank_run = 16;
  static_assert(blank_run <= max_millionths_chars);
  std::memset(out, ' ', padding <= blank_run ? blank_run : padding);
  char* p = out + padding;
  if (millionths.negative) {
    *p++ = '-';
  }
  write_digits(whole, p, whole_size);
  p += whole_size;
  *p = '.';
  write_digits(millionths.magnitude % one_million, p + 1, decimals);
  return padding + size;
}

std::size_t format_fixed(double value, std::size_t width, char* out) {
  if (Millionths millionths; to_millionths(value, millionths)) {
    return write_millionths(millionths, width, out);
  }
  std::array<char, max_fixed_chars> text;  // written before it is read
  const std::size_t size = format_beyond_millionths(value, text.data());
  const std::size_t padding = width > size ? width - size : 0;
  std::memset(out, ' ', padding);
  std::memcpy(out + padding, text.data(), size);
  return padding + size;
}

}  // namespace rivlok
