#include "text/exact_double.h"

#include <cstdint>

#include "text/ascii_number.h"
#include "text/bits.h"
#include "text/check.h"

namespace rivlok {

namespace {

// The value of a decimal digit, or more than 9 for any other character.
unsigned digit_value(char c) { return static_cast<unsigned char>(c - '0'); }

// Reads a run of digits into m; returns where it ends.
const char* add_digits(const char* p, const char* last, std::uint64_t& m) {
  for (; p < last && digit_value(*p) <= 9; ++p) {
    m = m * 10 + digit_value(*p);
  }
  return p;
}

}  // namespace

bool read_field_double_quickly(const char* first, const char* last, double& value) {
  RIVLOK_ASSERT(first <= last && static_cast<std::size_t>(last - first) <= max_exact_double_field);
  if (!double_operations_round_once) {
    return false;
  }
  const char* p = first;
  while (p < last && *p == ' ') {
    ++p;
  }
  bool negative = false;
  if (p < last && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // The digits, point left out: at most ten of them, so m < 10^10 < 2^53.
  std::uint64_t m = 0;
  const char* const whole = p;
  p = add_digits(p, last, m);
  std::int64_t digit_count = p - whole;
  std::int64_t fraction_digits = 0;
  if (p < last && *p == '.') {
    const char* const fraction = ++p;
    p = add_digits(fraction, last, m);
    fraction_digits = p - fraction;
    digit_count += fraction_digits;
  }
  if (digit_count == 0) {
    return false;  // no number, or white space other than blanks first
  }
  RIVLOK_ASSERT(digit_count <= 10 && m < (std::uint64_t{1} << 53U));
  // The exponent: a letter without digits after it is not part of the
  // number. At most eight digits fit the field, so it cannot overflow.
  std::int64_t exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (q < last && (*q == '+' || *q == '-')) {
      exponent_negative = *q == '-';
      ++q;
    }
    for (; q < last && digit_value(*q) <= 9; ++q) {
      exponent = exponent * 10 + digit_value(*q);
    }
    exponent = exponent_negative ? -exponent : exponent;
  }
  const std::int64_t power = exponent - fraction_digits;
  double magnitude = 0.0;
  if (m != 0) {
    if (power < -22 || power > 22) {
      return false;
    }
    // m and 10^|power| are both exact doubles: one correctly rounded step.
    const auto m_double = static_cast<double>(m);
    magnitude = power < 0 ? m_double / exact_double_powers_of_ten[static_cast<std::size_t>(-power)]
                          : m_double * exact_double_powers_of_ten[static_cast<std::size_t>(power)];
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

bool read_field_double(const char* first, const char* last, double& value) {
  return read_field_double_quickly(first, last, value) || read_real(first, last, value);
}

}  // namespace rivlok
