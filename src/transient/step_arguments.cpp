#include "transient/step_arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "text/ascii_number.h"
#include "text/check.h"
#include "text/line_reader.h"

namespace rivlok {

namespace {

constexpr std::size_t date_compared = 10;  // characters of a DATUM label compared
// A key's second word takes its low 22 bits (a DATUM key: bytes 8 and 9, the
// count, the tag); a slot keeps the step's ordinal in the bits above them.
constexpr std::uint64_t datum_tag = std::uint64_t{1} << 20U;
constexpr std::uint64_t zeit_tag = std::uint64_t{2} << 20U;
constexpr unsigned ordinal_shift = 22;
constexpr std::uint64_t key_bits = (std::uint64_t{1} << ordinal_shift) - 1;
constexpr std::uint64_t max_table_ordinal = ~std::uint64_t{0} >> ordinal_shift;
constexpr std::size_t first_table_slots = 1024;

// A key that matches exactly when the converter's comparison matches.
struct Key {
  std::uint64_t first = 0;
  std::uint64_t second = 0;  // never 0: the tag is in it
};

// DATUM: the text's first ten characters, or all of it when shorter (then
// the label must end there too). count <= 10.
Key date_key(const char* text, std::size_t count) {
  RIVLOK_ASSERT(count <= date_compared);
  std::array<unsigned char, date_compared> bytes{};
  std::memcpy(bytes.data(), text, count);
  Key key;
  for (std::size_t i = 0; i < 8; ++i) {
    key.first |= std::uint64_t{bytes[i]} << (8 * i);
  }
  key.second = datum_tag | (std::uint64_t{count} << 16U) | std::uint64_t{bytes[8]} |
               (std::uint64_t{bytes[9]} << 8U);
  return key;
}

// The key under which a DATUM label takes an argument.
Key date_key_of_argument(std::string_view argument) {
  return date_key(argument.data(), std::min(argument.size(), date_compared));
}

// ZEIT: the number; 0 and -0 compare equal, and no label holds a NaN.
Key time_key(double time) {
  RIVLOK_ASSERT(!std::isnan(time));
  const double value = time == 0.0 ? 0.0 : time;
  Key key;
  std::memcpy(&key.first, &value, sizeof value);
  key.second = zeit_tag;
  return key;
}

// Every bit of x moved into every bit of the result (the finaliser of
// MurmurHash3). Keys differ in few bits (the doubles of round times differ
// only in their top bits; dates in a digit or two), so a plain product
// would put them into few slots.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33U;
  x *= 0xFF51AFD7ED558CCDU;
  x ^= x >> 33U;
  x *= 0xC4CEB9FE1A85EC53U;
  x ^= x >> 33U;
  return x;
}

std::size_t slot_of(const Key& key, std::size_t slots) {
  return static_cast<std::size_t>(mixed(key.first ^ mixed(key.second)) & (slots - 1));
}

// The first step recorded under key; 0 when none was.
std::uint64_t look_up(const StepTable& table, const Key& key) {
  const std::size_t slots = table.slots.size();
  if (slots == 0) {
    return 0;
  }
  for (std::size_t i = slot_of(key, slots);; i = (i + 1) & (slots - 1)) {
    const StepTableSlot& slot = table.slots[i];
    if (slot.second == 0) {
      return 0;
    }
    if (slot.first == key.first && (slot.second & key_bits) == key.second) {
      return slot.second >> ordinal_shift;
    }
  }
}

// Puts a slot that is not in the table yet into a free place.
void place(std::vector<StepTableSlot>& slots, const StepTableSlot& slot) {
  const Key key{slot.first, slot.second & key_bits};
  std::size_t i = slot_of(key, slots.size());
  while (slots[i].second != 0) {
    i = (i + 1) & (slots.size() - 1);
  }
  slots[i] = slot;
}

// Doubles the table (at least half of it stays free, so probes stay short).
void grow(StepTable& table) {
  std::vector<StepTableSlot> larger(std::max(first_table_slots, 2 * table.slots.size()));
  for (const StepTableSlot& slot : table.slots) {
    if (slot.second != 0) {
      place(larger, slot);
    }
  }
  table.slots.swap(larger);
}

// Records key for ordinal, unless an earlier step has it: that one stays the
// one that matches.
void record(StepTable& table, const Key& key, std::uint64_t ordinal) {
  if (look_up(table, key) != 0) {
    return;
  }
  if (2 * (table.used + 1) > table.slots.size()) {
    grow(table);
  }
  if (ordinal > max_table_ordinal) {
    // 2^42 steps: the table would need far more than 2^46 bytes before.
    throw std::bad_alloc();
  }
  place(table.slots, StepTableSlot{key.first, key.second | (ordinal << ordinal_shift)});
  ++table.used;
}

// The number the converter reads from an argument; none when it holds none.
std::optional<double> argument_number(std::string_view text) {
  double number = 0.0;
  if (!read_real(text.data(), text.data() + text.size(), number, ExponentLetters::e_and_d)) {
    return std::nullopt;
  }
  return number;
}

// The earlier step that takes an argument by its number (0: none).
std::uint64_t taken_by_number(const StepTable& table, std::string_view text) {
  const std::optional<double> number = argument_number(text);
  return number ? look_up(table, time_key(*number)) : 0;
}

// The earlier of two step ordinals, 0 meaning none.
std::uint64_t earlier_of(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) {
    return a == 0 ? b : a;
  }
  return std::min(a, b);
}

// A growing text of at most max_argument_chars characters.
struct Spelling {
  std::array<char, max_argument_chars + 1> text{};
  std::size_t size = 0;

  void add(std::string_view part) {
    RIVLOK_ASSERT(size + part.size() <= max_argument_chars);
    std::copy(part.begin(), part.end(), text.begin() + static_cast<std::ptrdiff_t>(size));
    size += part.size();
  }
  [[nodiscard]] std::string_view view() const { return {text.data(), size}; }
};

StepArgument as_argument(std::string_view text) {
  StepArgument argument;
  RIVLOK_ASSERT(text.size() <= max_argument_chars);
  std::copy(text.begin(), text.end(), argument.text.begin());
  argument.exists = true;
  return argument;
}

// The digits of n (from 1 on) with every number that ends in 0 passed over:
// 1..9, 11..19, 21..: appended to the digits of a number, no two of them
// give the same value (a trailing zero after a decimal point would).
std::size_t digits_without_trailing_zero(std::size_t n, char* out) {
  const std::size_t value = n + (n - 1) / 9;  // the n-th number not divisible by 10
  const std::to_chars_result result = std::to_chars(out, out + 20, value);
  return static_cast<std::size_t>(result.ptr - out);
}

// A word of lower-case letters for n >= 1: a, b, ..., z, aa, ab, ...
std::size_t letters(std::size_t n, char* out) {
  std::array<char, 8> reversed{};
  std::size_t size = 0;
  for (; n > 0 && size < reversed.size(); n = (n - 1) / 26) {
    reversed[size++] = static_cast<char>('a' + (n - 1) % 26);
  }
  std::reverse_copy(reversed.begin(), reversed.begin() + static_cast<std::ptrdiff_t>(size), out);
  return size;
}

// Whether the argument is free: no earlier DATUM label takes it (the
// caller knows that no earlier ZEIT step holds its number).
bool free_of_dates(const StepTable& table, const Spelling& spelling, double time) {
  // Zeros added before or after the digits, blanks in front and a word after
  // a blank all leave the number.
  RIVLOK_ASSERT(argument_number(spelling.view()) == time);
  static_cast<void>(time);
  return look_up(table, date_key_of_argument(spelling.view())) == 0;
}

// A ZEIT step whose number no earlier ZEIT step holds, whose shortest
// spelling an earlier DATUM label takes: other spellings of the number until
// one's first ten characters are no earlier DATUM label's. First those that
// need no quotes on a command line (zeros after the fraction's digits, zeros
// in front), then blanks in front and a word after the number.
StepChoice other_time_spelling(const StepTable& table, double time, std::string_view shortest,
                               std::uint64_t taken_by) {
  const bool negative = shortest.front() == '-';
  const std::string_view sign = negative ? "-" : "";
  const std::string_view digits = negative ? shortest.substr(1) : shortest;
  const bool has_exponent = shortest.find('e') != std::string_view::npos;
  const bool has_point = shortest.find('.') != std::string_view::npos;
  constexpr std::string_view blanks = "          ";
  constexpr std::string_view zeros = "0000000000";
  std::size_t tried = 0;
  if (!has_exponent) {
    for (std::size_t count = 1; count <= zeros.size(); ++count) {
      Spelling spelling;
      spelling.add(shortest);
      spelling.add(has_point ? "" : ".");
      spelling.add(zeros.substr(0, count));
      ++tried;
      if (free_of_dates(table, spelling, time)) {
        return StepChoice{as_argument(spelling.view()), ShadowAnswer{}};
      }
    }
  }
  for (std::size_t word = 0; tried < max_spellings_tried; ++word) {
    for (std::size_t lead = 0; lead <= date_compared && tried < max_spellings_tried; ++lead) {
      for (std::size_t blank_count = 0; blank_count <= lead && tried < max_spellings_tried;
           ++blank_count) {
        if (word == 0 && lead == 0) {
          continue;  // the shortest spelling itself
        }
        Spelling spelling;
        spelling.add(blanks.substr(0, blank_count));
        spelling.add(sign);
        spelling.add(zeros.substr(0, lead - blank_count));
        spelling.add(digits);
        if (word != 0) {
          std::array<char, 8> text{};
          spelling.add(" ");
          spelling.add(std::string_view(text.data(), letters(word, text.data())));
        }
        ++tried;
        if (free_of_dates(table, spelling, time)) {
          return StepChoice{as_argument(spelling.view()), ShadowAnswer{}};
        }
      }
    }
  }
  return StepChoice{as_argument(shortest), ShadowAnswer{Shadow::unknown, taken_by}};
}

StepChoice choose_for_time(const StepTable& table, double time) {
  std::array<char, 32> text{};
  const std::string_view shortest(text.data(), write_shortest(time, text.data()));
  const std::uint64_t by_time = look_up(table, time_key(time));
  const std::uint64_t by_date = look_up(table, date_key_of_argument(shortest));
  if (by_time != 0) {
    // Every spelling of the number is taken there.
    return StepChoice{as_argument(shortest),
                      ShadowAnswer{Shadow::earlier, earlier_of(by_time, by_date)}};
  }
  if (by_date == 0) {
    return StepChoice{as_argument(shortest), ShadowAnswer{}};
  }
  return other_time_spelling(table, time, shortest, by_date);
}

// Whether more text after these ten characters can change the number that
// the text holds: when two different digits after them give the same, no
// text does (the number ended inside them, none began, or its exponent is
// beyond the range of a double either way).
bool number_goes_on(std::string_view ten) {
  Spelling one;
  one.add(ten);
  one.add("1");
  Spelling two;
  two.add(ten);
  two.add("2");
  const std::optional<double> a = argument_number(one.view());
  const std::optional<double> b = argument_number(two.view());
  return a.has_value() != b.has_value() || (a && *a != *b);
}

StepChoice choose_for_date(const StepTable& table, std::string_view label) {
  if (label.size() < date_compared) {
    // Only the label itself, its line end included, takes the step.
    const std::uint64_t taken =
        earlier_of(look_up(table, date_key_of_argument(label)), taken_by_number(table, label));
    return StepChoice{as_argument(label),
                      taken == 0 ? ShadowAnswer{} : ShadowAnswer{Shadow::earlier, taken}};
  }
  const std::string_view ten = label.substr(0, date_compared);
  const std::uint64_t by_date = look_up(table, date_key_of_argument(ten));
  const std::uint64_t by_time = taken_by_number(table, ten);
  if (by_date != 0) {
    // Every text that begins with these ten characters is taken there.
    return StepChoice{as_argument(ten),
                      ShadowAnswer{Shadow::earlier, earlier_of(by_date, by_time)}};
  }
  if (by_time == 0) {
    return StepChoice{as_argument(ten), ShadowAnswer{}};
  }
  // Only earlier ZEIT steps take texts that begin with the ten characters:
  // digits after them, different numbers each, until one no step holds.
  const std::size_t tries = number_goes_on(ten) ? max_spellings_tried : 1;
  for (std::size_t n = 1; n <= tries; ++n) {
    Spelling spelling;
    spelling.add(ten);
    std::array<char, 24> digits{};
    spelling.add(std::string_view(digits.data(), digits_without_trailing_zero(n, digits.data())));
    if (taken_by_number(table, spelling.view()) == 0) {
      return StepChoice{as_argument(spelling.view()), ShadowAnswer{}};
    }
  }
  return StepChoice{as_argument(ten), ShadowAnswer{tries == 1 ? Shadow::earlier : Shadow::unknown,
                                                   tries == 1 ? by_time : 0}};
}

}  // namespace

StepArgument natural_argument(const TimeStep& step) {
  if (step.kind == TimeStepKind::datum) {
    const std::size_t count = std::min(content_size(step.label), date_compared);
    return as_argument(std::string_view(step.label.data, count));
  }
  double time = 0.0;
  if (!read_label_time(step.label, time)) {
    return StepArgument{};
  }
  std::array<char, 32> text{};
  return as_argument(std::string_view(text.data(), write_shortest(time, text.data())));
}

StepChoice choose_step_argument(StepTable& table, std::uint64_t ordinal, const TimeStep& step) {
  StepChoice choice;
  if (step.kind == TimeStepKind::datum) {
    const std::string_view label(step.label.data, content_size(step.label));
    choice = choose_for_date(table, label);
    record(table, date_key_of_argument(label), ordinal);
    return choice;
  }
  double time = 0.0;
  if (read_label_time(step.label, time)) {
    choice = choose_for_time(table, time);
    record(table, time_key(time), ordinal);
  }
  return choice;
}

}  // namespace rivlok
