// Entry points into the product's code that only the tests use, kept out of
// the product's headers so that those hold what the programs use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/decimal_digits.h"
#include "text/quick_fields.h"

namespace rivlok::testing {

// A value field read on its own, with no shapes kept from fields before:
// the double and the rounding (quick_fields.h).
inline bool read_value_field_quickly(const char* field, QuickValue& value) {
  ValueShapes none_kept;
  return read_value_field_quickly<RecordValues::with_double>(field, value, none_kept);
}

// Writes n in decimal; returns the number of digits (decimal_digits.h).
inline std::size_t write_decimal(std::uint64_t n, char* out) {
  const std::size_t size = decimal_size(n);
  write_digits(n, out, size);
  return size;
}

}  // namespace rivlok::testing
