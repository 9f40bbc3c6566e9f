/*
 * Turns a pattern such as "{n:3}_{label}.txt" into file names for time steps. The pattern is read
 * once into pieces; each step's ordinal and label become the parts that fill them, and the pieces
 * are then joined in order. Text from labels and types is first made fit for a file name on
 * Windows too, while the pattern's own text is taken as written. A separate key tells whether two
 * names would meet in one file.
 */
#include "split/file_names.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace rivlok {

namespace {

constexpr std::string_view number_field = "{n}";
constexpr std::string_view number_field_start = "{n:";
constexpr std::string_view label_field = "{label}";
constexpr std::string_view date_field = "{date}";
constexpr std::string_view time_field = "{time}";
constexpr std::string_view type_field = "{type}";
constexpr int max_number_digits = 20;  // the digits of the largest ordinal

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Printable ASCII without the characters listed. The range test comes first, since strchr would
// also find the list's closing zero for a zero byte.
bool stands_in_names(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7f && std::strchr("/\\:*?\"<>|~", byte) == nullptr;
}

// Folds ASCII letters alone and does not depend on the locale.
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return folded(x) == folded(y); });
}

// Lengthens a text piece that is already last, because the pattern's reader hands over one
// character at a time: "ab{n}" becomes two pieces, not three.
void add_text(NamePattern& pattern, std::string_view text) {
  if (!pattern.pieces.empty() && pattern.pieces.back().kind == NamePiece::Kind::text) {
    pattern.pieces.back().text += text;
    return;
  }
  pattern.pieces.push_back({NamePiece::Kind::text, std::string(text), 0});
}

}  // namespace

// Tries the known fields at each position and takes one character as text when none fits. An empty
// pattern gives no pieces and true. On false the pattern holds the pieces read so far and must not
// be used.
bool read_name_pattern(std::string_view text, NamePattern& pattern) {
  pattern = NamePattern{};
  std::string_view rest = text;
  while (!rest.empty()) {
    if (rest.starts_with(number_field)) {
      pattern.pieces.push_back({NamePiece::Kind::number, {}, default_number_digits});
      pattern.has_number = true;
      rest.remove_prefix(number_field.size());
    } else if (rest.starts_with(number_field_start)) {
      const std::size_t close = rest.find('}');
      const std::string_view digits =
          rest.substr(number_field_start.size(),
                      close == std::string_view::npos ? 0 : close - number_field_start.size());
      int count = 0;
      const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      // The digits must fill the whole space up to the brace: "{n:3}" passes, while "{n:}",
      // "{n:3x}", "{n:0}", "{n:21}" and a field without its brace are refused.
      if (close == std::string_view::npos || digits.empty() || digits.front() < '0' ||
          digits.front() > '9' || result.ec != std::errc() ||
          result.ptr != digits.data() + digits.size() || count < 1 || count > max_number_digits) {
        return false;
      }
      pattern.pieces.push_back({NamePiece::Kind::number, {}, count});
      pattern.has_number = true;
      rest.remove_prefix(close + 1);
    } else if (rest.starts_with(label_field)) {
      pattern.pieces.push_back({NamePiece::Kind::label, {}, 0});
      pattern.has_label = true;
      rest.remove_prefix(label_field.size());
    } else if (rest.starts_with(date_field)) {
      pattern.pieces.push_back({NamePiece::Kind::date, {}, 0});
      // The date is made from the label, as the time is below, so both count as using it.
      pattern.has_label = true;
      rest.remove_prefix(date_field.size());
    } else if (rest.starts_with(type_field)) {
      pattern.pieces.push_back({NamePiece::Kind::type, {}, 0});
      pattern.has_type = true;
      rest.remove_prefix(type_field.size());
    } else if (rest.starts_with(time_field)) {
      pattern.pieces.push_back({NamePiece::Kind::time, {}, 0});
      pattern.has_label = true;
      rest.remove_prefix(time_field.size());
    } else {
      // Only one character is taken, so that a field can begin at the very next one. An unknown
      // field such as "{x}" stays in the name as it stands.
      add_text(pattern, rest.substr(0, 1));
      rest.remove_prefix(1);
    }
  }
  return true;
}

namespace {

// The part of a name that Windows compares with its devices' names: up to the
// first point, without the blanks that end it ("PRN .x" is PRN).
std::string_view device_stem(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') {
    stem.remove_suffix(1);
  }
  return stem;
}

}  // namespace

// Compares the whole stem without regard to case: "com1.txt" is a device name, "com12.txt" and
// "console" are not.
bool is_device_name(std::string_view part) {
  const std::string_view stem = device_stem(part);
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  static constexpr std::array<std::string_view, 2> console = {"CONIN$", "CONOUT$"};
  if (std::any_of(plain.begin(), plain.end(),
                  [stem](std::string_view d) { return equal_folded(stem, d); }) ||
      std::any_of(console.begin(), console.end(),
                  [stem](std::string_view d) { return equal_folded(stem, d); })) {
    return true;
  }
  // COM0-COM9 and LPT0-LPT9 (with superscript digits too, which a label
  // cannot bring: bytes beyond ASCII never stay in a label's part).
  const bool numbered =
      equal_folded(stem.substr(0, 3), "COM") || equal_folded(stem.substr(0, 3), "LPT");
  if (!numbered) {
    return false;
  }
  // The test above has found three letters in the stem, so this start lies within it or at its
  // end.
  const std::string_view digit = stem.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Makes one part of a name, never empty, from any text: blanks and line ends come off both sides,
// then each byte that cannot stand becomes an underscore. " a/b. " ends as "a_b_".
std::string text_for_name(std::string_view text) {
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
  // Windows drops a point or blank at the end of a name. This goes before the device test, which
  // then sees the final ending.
  if (name.back() == '.' || name.back() == ' ') {
    name.back() = '_';
  }
  if (is_device_name(name)) {
    // The underscore goes right behind the stem, as one at the end would leave the device name in
    // place: "NUL.txt" becomes "NUL_.txt".
    name.insert(device_stem(name).size(), 1, '_');
  }
  return name;
}

std::string label_for_name(Line label) {
  return text_for_name(std::string_view(label.data, content_size(label)));
}

// Date and time start as the label's text, and each is replaced only where the step's kind and
// label allow it, so every field has something to put in the name.
StepNameParts step_name_parts(std::uint64_t ordinal, TimeStepKind kind, Line label) {
  StepNameParts parts;
  parts.ordinal = ordinal;
  parts.label = label_for_name(label);
  parts.date = parts.label;
  parts.time = parts.label;
  const std::string_view text(label.data, content_size(label));
  if (kind == TimeStepKind::datum) {
    // DD.MM.YYYY in the 10 characters the converter compares.
    const auto digit = [&text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The length is tested first, which keeps the fixed positions after it inside the text.
    if (text.size() >= 10 && digit(0) && digit(1) && text[2] == '.' && digit(3) && digit(4) &&
        text[5] == '.' && digit(6) && digit(7) && digit(8) && digit(9)) {
      // Year first, so that names sort by date: 05.11.2024 gives 2024-11-05.
      parts.date = std::string(text.substr(6, 4)) + "-" + std::string(text.substr(3, 2)) + "-" +
                   std::string(text.substr(0, 2));
    }
    return parts;
  }
  double time = 0.0;
  if (read_label_time(label, time)) {
    // Without a format, to_chars writes the shortest text that reads back as the same double, so
    // 2.50 gives 2.5. That takes at most 24 characters.
    std::array<char, 32> spelling{};
    const auto result = std::to_chars(spelling.data(), spelling.data() + spelling.size(), time);
    parts.time.assign(spelling.data(), result.ptr);
  }
  return parts;
}

std::string make_file_name(const NamePattern& pattern, const StepNameParts& step,
                           std::string_view type) {
  std::array<char, 24> number{};
  const auto result = std::to_chars(number.data(), number.data() + number.size(), step.ordinal);
  const std::string_view digits(number.data(),
                                static_cast<std::size_t>(result.ptr - number.data()));
  std::string name;
  for (const NamePiece& piece : pattern.pieces) {
    switch (piece.kind) {
      case NamePiece::Kind::text:
        name += piece.text;
        break;
      case NamePiece::Kind::number:
        // Pads with zeros up to the piece's width and never cuts: at width 3, step 7 gives 007 and
        // step 1234 stays 1234. The max keeps a negative difference from turning into a huge
        // count.
        name.append(
            static_cast<std::size_t>(std::max(0, piece.digits - static_cast<int>(digits.size()))),
            '0');
        name += digits;
        break;
      case NamePiece::Kind::label:
        name += step.label;
        break;
      case NamePiece::Kind::date:
        name += step.date;
        break;
      case NamePiece::Kind::time:
        name += step.time;
        break;
      case NamePiece::Kind::type:
        name += text_for_name(type);
        break;
    }
  }
  return name;
}

// Names that differ only in ASCII case, in the kind of slash, or in points and blanks ending a
// part get the same key: "Out.\a.TXT" and "out/A.txt" both give "OUT/A.TXT". The key is for
// comparing, not for opening a file.
std::string name_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  const auto end_part = [&key] {
    while (!key.empty() && (key.back() == '.' || key.back() == ' ')) {
      key.pop_back();
    }
  };
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      end_part();
      key += '/';
    } else {
      key += folded(c);
    }
  }
  end_part();
  return key;
}

}  // namespace rivlok
