/*
 * Checks the decimal writers against std::to_chars as the reference. Two helpers of the same shape
 * turn an integer into a string, one by each way, so comparing them covers both the characters and
 * the returned end pointer. Zero-padded fields have no such counterpart and are compared with
 * strings built in place.
 */
#include "text/decimal_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

template <class Integer>
std::string standard(Integer value) {
  std::array<char, 32> text{};
  const char* const end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return {text.data(), static_cast<std::size_t>(end - text.data())};
}

template <class Integer>
std::string written(Integer value) {
  // No spare room: the longest value written has to fit in max_decimal_chars.
  std::array<char, max_decimal_chars> text{};
  const char* const end = put_decimal(text.data(), value);
  return {text.data(), static_cast<std::size_t>(end - text.data())};
}

// Every count of digits from 1 to 20 at both its ends (0, 9, 10, 99, 100,
// ..., 10^19 - 1, 10^19, the largest), both signs, as std::to_chars writes
// them; and the digits with leading zeros in a field of each size.
TEST(DecimalTextTest, EveryDigitCountAtItsEndsAsTheStandardLibrary) {
  std::vector<std::uint64_t> values = {0, 1, std::numeric_limits<std::uint64_t>::max()};
  // Starts at 1, which gives 9, 10 and 11; 0 and 1 are already listed.
  for (std::size_t digits = 1; digits < powers_of_ten_64.size(); ++digits) {
    values.push_back(powers_of_ten_64[digits] - 1);
    values.push_back(powers_of_ten_64[digits]);
    values.push_back(powers_of_ten_64[digits] + 1);
  }
  for (const std::uint64_t value : values) {
    EXPECT_EQ(written(value), standard(value)) << value;
    EXPECT_EQ(decimal_digit_count(value), standard(value).size()) << value;
    // Within this bound the cast keeps the value and the negation below cannot overflow.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      const auto signed_value = static_cast<std::int64_t>(value);
      EXPECT_EQ(written(signed_value), standard(signed_value)) << value;
      EXPECT_EQ(written(-signed_value), standard(-signed_value)) << value;
    }
  }
  // The minimum's magnitude is one more than the maximum, so negating a value above never gives
  // it.
  EXPECT_EQ(written(std::numeric_limits<std::int64_t>::min()),
            standard(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(written(std::numeric_limits<std::int64_t>::max()),
            standard(std::numeric_limits<std::int64_t>::max()));
  for (std::size_t count = 1; count <= max_decimal_chars; ++count) {
    std::array<char, max_decimal_chars> text{};
    put_decimal_digits(text.data(), 7, count);
    // A count of 3 expects "007".
    EXPECT_EQ(std::string(text.data(), count), std::string(count - 1, '0') + "7") << count;
  }
}

}  // namespace
}  // namespace rivlok
