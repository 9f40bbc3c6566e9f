// libFuzzer target for the value reader that gives doubles: every span of up
// to ten fuzzer-made characters reads through read_field_double to the same
// outcome and the same double, bit for bit, as through read_real, and the
// quick way, where it takes a span, gives that double too; so does the
// reader by the field's shape, for every ten characters it takes, its shapes
// kept from input to input.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_exact_double &&
//   build/fuzz/fuzz/fuzz_exact_double -max_total_time=60 -max_len=64
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/ascii_number.h"
#include "text/check.h"
#include "text/exact_double.h"
#include "text/shaped_double.h"

static_assert(RIVLOK_CHECKS_ON, "the fuzz build keeps the checks on (RIVLOK_CHECKS)");

namespace {

using namespace rivlok;

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

void check_span(const char* first, const char* last) {
  double exact = 0.0;
  const bool is_number = read_real(first, last, exact);
  double any = 0.0;
  require(read_field_double(first, last, any) == is_number);
  require(!is_number || bits_of(any) == bits_of(exact));
  double quick = 0.0;
  if (read_field_double_quickly(first, last, quick)) {
    require(is_number && bits_of(quick) == bits_of(exact));
  }
}

DoubleShapes shapes;  // NOLINT: kept from input to input, as a reader keeps them

void check_field(const char* field) {
  double shaped = 0.0;
  if (read_shaped_double(field, shaped, shapes)) {
    double exact = 0.0;
    require(read_real(field, field + shaped_double_field, exact) &&
            bits_of(shaped) == bits_of(exact));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* const text = reinterpret_cast<const char*>(data);
  // Every span of every length the reader takes, from every start.
  for (std::size_t at = 0; at < size; ++at) {
    for (std::size_t length = 0; length <= max_exact_double_field && at + length <= size;
         ++length) {
      check_span(text + at, text + at + length);
    }
    if (at + shaped_double_field <= size) {
      check_field(text + at);
    }
  }
  return 0;
}
