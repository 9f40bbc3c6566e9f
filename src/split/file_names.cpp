#include "split/file_names.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace rivlok {

namespace {

constexpr std::string_view number_field = "{n}";
constexpr std::string_view label_field = "{label}";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool stands_in_names(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7f && std::strchr("/\\:*?\"<>|", byte) == nullptr;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool read_ordinal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return false;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value != 0;
}

}  // namespace

NamePattern read_name_pattern(std::string_view text) {
  NamePattern pattern;
  pattern.text = text;
  pattern.has_number = text.find(number_field) != std::string_view::npos;
  pattern.has_label = text.find(label_field) != std::string_view::npos;
  return pattern;
}

std::string label_for_name(Line label) {
  std::string_view text(label.data, content_size(label));
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  std::string name;
  for (const char c : text) {
    name += stands_in_names(static_cast<unsigned char>(c)) ? c : '_';
  }
  if (name.empty()) {
    name = "_";
  }
  if (name.back() == '.' || name.back() == ' ') {
    name.back() = '_';
  }
  return name;
}

std::string make_file_name(const NamePattern& pattern, std::uint64_t ordinal, int digits,
                           std::string_view label) {
  std::array<char, 24> number{};
  const auto result = std::to_chars(number.data(), number.data() + number.size(), ordinal);
  const auto size = static_cast<std::size_t>(result.ptr - number.data());
  std::string padded(
      size < static_cast<std::size_t>(digits) ? static_cast<std::size_t>(digits) - size : 0, '0');
  padded.append(number.data(), size);

  std::string name;
  std::string_view rest = pattern.text;
  while (!rest.empty()) {
    if (rest.starts_with(number_field)) {
      name += padded;
      rest.remove_prefix(number_field.size());
    } else if (rest.starts_with(label_field)) {
      name += label;
      rest.remove_prefix(label_field.size());
    } else {
      name += rest.front();
      rest.remove_prefix(1);
    }
  }
  return name;
}

int decimal_digits(std::uint64_t count) {
  int digits = 1;
  for (; count >= 10; count /= 10) {
    ++digits;
  }
  return digits;
}

bool read_step_selection(std::string_view list, StepSelection& selection) {
  selection.count = 0;
  if (list.empty()) {
    return false;
  }
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::size_t dash = item.find('-');
    StepRange range;
    if (!read_ordinal(item.substr(0, dash), range.first)) {
      return false;
    }
    range.last = range.first;
    if (dash != std::string_view::npos &&
        (!read_ordinal(item.substr(dash + 1), range.last) || range.last < range.first)) {
      return false;
    }
    if (selection.count == max_step_ranges) {
      return false;
    }
    selection.ranges[selection.count++] = range;
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

bool is_selected(const StepSelection& selection, std::uint64_t ordinal) {
  if (selection.count == 0) {
    return true;
  }
  return std::any_of(selection.ranges.begin(),
                     selection.ranges.begin() + static_cast<std::ptrdiff_t>(selection.count),
                     [&](const StepRange& r) { return ordinal >= r.first && ordinal <= r.last; });
}

NameCheck record_name(NameTable& table, std::string_view label, std::uint64_t ordinal,
                      std::uint64_t& earlier) {
  NameTableSlot entry;
  entry.hash = 0xCBF29CE484222325U;  // FNV-1a over the folded label
  for (const char c : label) {
    entry.hash = (entry.hash ^ static_cast<unsigned char>(folded(c))) * 0x100000001B3U;
  }
  entry.size = static_cast<std::uint32_t>(label.size());
  for (std::size_t i = 0; i < std::min(label.size(), entry.start.size()); ++i) {
    entry.start[i] = folded(label[i]);
  }
  entry.ordinal = ordinal;
  std::size_t i = static_cast<std::size_t>(entry.hash >> 48U) & (name_table_slots - 1);
  for (; table.slots[i].ordinal != 0; i = (i + 1) & (name_table_slots - 1)) {
    const NameTableSlot& slot = table.slots[i];
    if (slot.hash == entry.hash && slot.size == entry.size && slot.start == entry.start) {
      earlier = slot.ordinal;
      return NameCheck::shared;
    }
  }
  if (table.used == name_table_limit) {
    return NameCheck::table_full;
  }
  table.slots[i] = entry;
  ++table.used;
  return NameCheck::unique;
}

}  // namespace rivlok
