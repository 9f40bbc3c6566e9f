#include "text/ascii_number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

#include "text/bits.h"

namespace rivlok {

namespace {

bool is_space(char c) {
  // space, or tab, line feed, vertical tab, form feed, carriage return (9-13)
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_space(const char* p, const char* last) {
  while (p < last && is_space(*p)) {
    ++p;
  }
  return p;
}

const char* skip_digits(const char* p, const char* last) {
  while (p < last && is_digit(*p)) {
    ++p;
  }
  return p;
}

// Optional white space and sign; p is left on the first digit, if any.
const char* skip_space_and_sign(const char* p, const char* last, bool& negative) {
  p = skip_space(p, last);
  negative = false;
  if (p < last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  return p;
}

bool is_exponent_letter(char c, ExponentLetters letters) {
  if (c == 'e' || c == 'E') {
    return true;
  }
  return letters == ExponentLetters::e_and_d && (c == 'd' || c == 'D');
}

// The decimal exponent of the first significant digit of a mantissa
// [first, last) of digits with an optional point. Used only to tell overflow
// from underflow when a conversion is out of range.
std::int64_t leading_exponent(const char* first, const char* last) {
  const char* p = first;
  while (p < last && *p == '0') {
    ++p;
  }
  const char* const integer_end = skip_digits(p, last);
  if (integer_end != p) {
    return (integer_end - p) - 1;
  }
  std::int64_t fraction_zeros = 0;
  if (p < last && *p == '.') {
    for (++p; p < last && *p == '0'; ++p) {
      ++fraction_zeros;
    }
  }
  return -(fraction_zeros + 1);
}

// Integers up to this are exact doubles.
constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53U;

struct MantissaDigits {
  std::uint64_t value = 0;  // wraps around past 19 digits; then count says so
  std::int64_t count = 0;

  // Whether value holds all the digits and is an exact double.
  [[nodiscard]] bool exact() const { return count <= 19 && value <= exact_integer_limit; }
};

// Adds the run of digits at p to digits; returns where the run ends.
const char* add_digits(const char* p, const char* last, MantissaDigits& digits) {
  const char* const start = p;
  for (; p < last; ++p) {
    const auto digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) {
      break;
    }
    digits.value = digits.value * 10 + digit;
  }
  digits.count += p - start;
  return p;
}

// The common short texts, exactly: when the digits (point left out) form an
// integer m of at most 2^53 and the power of ten is at most 22 in size, both
// m and the power are exact doubles, and one multiplication or division
// rounds the true value correctly, provided it rounds once. Otherwise false:
// the exact conversion takes over.
bool fast_real(std::uint64_t m, std::int64_t power, double& value) {
  if (!double_operations_round_once || power < -22 || power > 22) {
    return false;
  }
  const auto m_double = static_cast<double>(m);
  value = power < 0 ? m_double / exact_double_powers_of_ten[static_cast<std::size_t>(-power)]
                    : m_double * exact_double_powers_of_ten[static_cast<std::size_t>(power)];
  return true;
}

}  // namespace

bool has_integer(const char* first, const char* last) {
  bool negative = false;
  const char* p = skip_space_and_sign(first, last, negative);
  return p < last && is_digit(*p);
}

bool read_integer(const char* first, const char* last, std::int64_t& value) {
  bool negative = false;
  const char* p = skip_space_and_sign(first, last, negative);
  // Up to 18 digits cannot overflow; only longer integers need the check.
  const char* const short_end = p + std::min<std::ptrdiff_t>(last - p, 18);
  const char* const digits = p;
  std::uint64_t magnitude_value = 0;
  for (; p < short_end; ++p) {
    const auto digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) {
      break;
    }
    magnitude_value = magnitude_value * 10 + digit;
  }
  if (p == digits) {
    return false;
  }
  // The magnitude of INT64_MIN is one more than that of INT64_MAX.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1U : 0U);
  for (; p < last && is_digit(*p); ++p) {
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (magnitude_value > (limit - digit) / 10) {
      return false;
    }
    magnitude_value = magnitude_value * 10 + digit;
  }
  value = negative ? static_cast<std::int64_t>(0U - magnitude_value)
                   : static_cast<std::int64_t>(magnitude_value);
  return true;
}

int read_int_saturating(const char* first, const char* last) {
  bool negative = false;
  const char* p = skip_space_and_sign(first, last, negative);
  std::int64_t magnitude_value = 0;
  constexpr std::int64_t beyond = static_cast<std::int64_t>(INT_MAX) + 2;
  for (; p < last && is_digit(*p); ++p) {
    magnitude_value = std::min(magnitude_value * 10 + (*p - '0'), beyond);
  }
  const std::int64_t value = negative ? -magnitude_value : magnitude_value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

bool read_real(const char* first, const char* last, double& value, ExponentLetters letters) {
  bool negative = false;
  const char* const mantissa = skip_space_and_sign(first, last, negative);
  // The digits, point left out, as an integer while it stays exact.
  MantissaDigits digits;
  const char* p = add_digits(mantissa, last, digits);
  bool any_digit = p != mantissa;
  std::int64_t fraction_digits = 0;
  if (p < last && *p == '.') {
    const char* const fraction = ++p;
    p = add_digits(fraction, last, digits);
    fraction_digits = p - fraction;
    any_digit = any_digit || p != fraction;
  }
  if (!any_digit) {
    return false;
  }
  const char* const mantissa_end = p;
  char letter = 'e';
  std::int64_t exponent = 0;
  if (p < last && is_exponent_letter(*p, letters)) {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (q < last && (*q == '+' || *q == '-')) {
      exponent_negative = *q == '-';
      ++q;
    }
    if (q < last && is_digit(*q)) {
      letter = *p;
      for (p = q; p < last && is_digit(*p); ++p) {
        exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
      }
      exponent = exponent_negative ? -exponent : exponent;
    }
  }
  const char* const number_end = p;

  double magnitude_value = 0.0;
  if (digits.exact() && fast_real(digits.value, exponent - fraction_digits, magnitude_value)) {
    value = negative ? -magnitude_value : magnitude_value;
    return true;
  }
  std::from_chars_result result{};
  if (letter == 'd' || letter == 'D') {
    // The conversion knows only e as the exponent letter. Only the time-step
    // argument takes d, once per run, so a copy with e costs nothing.
    std::string text(mantissa, mantissa_end);
    text += 'e';
    text += std::to_string(exponent);
    result = std::from_chars(text.data(), text.data() + text.size(), magnitude_value);
  } else {
    result = std::from_chars(mantissa, number_end, magnitude_value);
  }
  if (result.ec == std::errc::result_out_of_range) {
    magnitude_value = leading_exponent(mantissa, mantissa_end) + exponent > 0
                          ? std::numeric_limits<double>::infinity()
                          : 0.0;
  }
  value = negative ? -magnitude_value : magnitude_value;
  return true;
}

}  // namespace rivlok
