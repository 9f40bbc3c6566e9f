#include "info/step_arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "system/files.h"
#include "text/line_reader.h"

namespace rivlok {

namespace {

constexpr std::size_t date_compared = 10;  // characters of a DATUM label compared
constexpr std::uint64_t datum_tag = std::uint64_t{1} << 40U;
constexpr std::uint64_t zeit_tag = std::uint64_t{2} << 40U;

// A key that matches exactly when the converter's comparison matches.
struct Key {
  std::uint64_t first = 0;
  std::uint64_t second = 0;  // never 0: the tag is in it
};

// DATUM: the text's first ten characters, or all of it when shorter (then
// the label must end there too). count <= 10.
Key date_key(const char* text, std::size_t count) {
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

// ZEIT: the number; 0 and -0 compare equal, and no label holds a NaN.
Key time_key(double time) {
  const double value = time == 0.0 ? 0.0 : time;
  Key key;
  std::memcpy(&key.first, &value, sizeof value);
  key.second = zeit_tag;
  return key;
}

std::size_t slot_of(const Key& key) {
  std::uint64_t h = key.first * 0x9E3779B97F4A7C15U ^ key.second * 0xC2B2AE3D27D4EB4FU;
  h ^= h >> 29U;
  return static_cast<std::size_t>(h & (step_table_slots - 1));
}

// The first step recorded under key; 0 when none was.
std::uint64_t look_up(const StepTable& table, const Key& key) {
  for (std::size_t i = slot_of(key);; i = (i + 1) & (step_table_slots - 1)) {
    const StepTableSlot& slot = table.slots[i];
    if (slot.second == 0) {
      return 0;
    }
    if (slot.first == key.first && slot.second == key.second) {
      return slot.ordinal;
    }
  }
}

void record(StepTable& table, const Key& key, std::uint64_t ordinal) {
  std::size_t i = slot_of(key);
  for (; table.slots[i].second != 0; i = (i + 1) & (step_table_slots - 1)) {
    if (table.slots[i].first == key.first && table.slots[i].second == key.second) {
      return;  // the earlier step stays the one that matches
    }
  }
  if (table.used == step_table_limit) {
    table.full = true;
    return;
  }
  table.slots[i] = StepTableSlot{key.first, key.second, ordinal};
  ++table.used;
}

Key label_key(const TimeStep& step, bool& has_key) {
  has_key = true;
  if (step.kind == TimeStepKind::datum) {
    return date_key(step.label.data, std::min(content_size(step.label), date_compared));
  }
  double time = 0.0;
  has_key = read_label_time(step.label, time);
  return time_key(time);
}

// The earliest step before ordinal that the argument picks, by reading the
// source again from its start: the converter's own search, step by step.
ShadowAnswer rescan(const StepTable& table, std::uint64_t ordinal, const char* argument) {
  ShadowAnswer answer;
  answer.shadow = Shadow::unknown;
  if (table.source_path == nullptr) {
    return answer;
  }
  std::FILE* const file = open_source(table.source_path);
  if (file == nullptr) {
    return answer;
  }
  LineReader reader =
      make_line_reader(file, std::span<char>(table.rescan_block, table.rescan_capacity));
  read_node_width(reader);
  const TimeStepArgument wanted = read_time_step_argument(argument);
  TimeStep step;
  std::uint64_t seen = 0;
  answer.shadow = Shadow::none;
  while (seen + 1 < ordinal && next_time_step(reader, step)) {
    ++seen;
    if (label_matches(step, wanted)) {
      answer = ShadowAnswer{Shadow::earlier, seen};
      break;
    }
  }
  if (reader.failed || (answer.shadow == Shadow::none && seen + 1 != ordinal)) {
    answer.shadow = Shadow::unknown;  // the file did not read the same way again
  }
  static_cast<void>(std::fclose(file));  // read only: nothing can be lost
  return answer;
}

}  // namespace

std::size_t write_shortest(double value, char* out) {
  if (std::isinf(value)) {
    const std::string_view text = value < 0 ? "-1e999" : "1e999";
    std::copy(text.begin(), text.end(), out);
    return text.size();
  }
  constexpr std::size_t room = 24;  // "-" + 17 digits + "." + "e-308"
  const std::to_chars_result result = std::to_chars(out, out + room, value);
  return static_cast<std::size_t>(result.ptr - out);
}

StepArgument argument_for_step(const TimeStep& step) {
  StepArgument argument;
  if (step.kind == TimeStepKind::datum) {
    const std::size_t count = std::min(content_size(step.label), date_compared);
    std::memcpy(argument.text.data(), step.label.data, count);
    argument.exists = true;
    return argument;
  }
  double time = 0.0;
  if (read_label_time(step.label, time)) {
    write_shortest(time, argument.text.data());
    argument.exists = true;
  }
  return argument;
}

ShadowAnswer check_and_record(StepTable& table, std::uint64_t ordinal, const TimeStep& step,
                              const StepArgument& argument) {
  ShadowAnswer answer;
  if (argument.exists) {
    // The argument is compared at every earlier DATUM as text and at every
    // earlier ZEIT as a number: the first step either way picks it.
    const char* const text = argument.text.data();
    const TimeStepArgument as_argument = read_time_step_argument(text);
    std::uint64_t first =
        look_up(table, date_key(text, std::min(std::strlen(text), date_compared)));
    if (as_argument.is_number) {
      const std::uint64_t by_time = look_up(table, time_key(as_argument.number));
      if (by_time != 0 && (first == 0 || by_time < first)) {
        first = by_time;
      }
    }
    // Labels are kept in file order until the table is full, so a kept match
    // comes before any unkept one.
    if (first != 0) {
      answer = ShadowAnswer{Shadow::earlier, first};
    } else if (table.full) {
      answer = rescan(table, ordinal, text);
    }
  }
  bool has_key = false;
  const Key key = label_key(step, has_key);
  if (has_key) {
    record(table, key, ordinal);
  }
  return answer;
}

}  // namespace rivlok
