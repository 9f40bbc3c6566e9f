// A value's text as the net file writes it, without the padding: for tests
// that compare listed value ranges with what the converter writes.
#pragma once

#include <string>

#include "net/fixed_format.h"
#include "net/listed_value.h"

namespace rivlok::testing {

inline std::string value_text(double value) {
  std::string text(max_fixed_chars, ' ');
  text.resize(format_fixed(value, 0, text.data()));
  return text;
}

inline std::string value_text(const ListedValue& value) {
  std::string text(max_fixed_chars, ' ');
  text.resize(write_listed_value(value, text.data()));
  return text;
}

}  // namespace rivlok::testing
