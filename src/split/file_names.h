// The names of the files rivlok-split writes, and which steps it writes.
//
// A pattern holds at least one of {n}, {label}, {date} and {time}: {n}
// becomes the step's ordinal, zero-padded to 6 digits ({n:3} pads to 3; an
// ordinal with more digits is written whole), {label} the step's label made
// safe for a name on every system (label_for_name), {date} the date of a
// DATUM label DD.MM.YYYY as YYYY-MM-DD (so that names sort by date), {time}
// the time of a ZEIT label in its shortest exact spelling (12.500 gives
// 12.5); a step without such a date or time gives its label there. {type}
// becomes the data type, made safe as a label is. Any other text stands as it
// is.
//
// Two names are the same file when their keys (name_key) are equal: letter
// case aside and without the points and blanks that end a part of a path, as
// Windows compares them. The same rule holds on every system, so that a
// split that works on one works on all of them and makes the same files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/line_reader.h"
#include "transient/transient_reader.h"

namespace rivlok {

inline constexpr int default_number_digits = 6;

struct NamePiece {
  enum class Kind : std::uint8_t { text, number, label, date, time, type };
  Kind kind = Kind::text;
  std::string text;                    // for text: a copy, the pattern owns it
  int digits = default_number_digits;  // for number
};

struct NamePattern {
  std::vector<NamePiece> pieces;
  bool has_number = false;  // {n}
  bool has_label = false;   // {label}, {date} or {time}
  bool has_type = false;    // {type}
};

// Reads a pattern; false for a {n:digits} whose digits are not a whole
// number from 1 to 20.
bool read_name_pattern(std::string_view text, NamePattern& pattern);

// The label as it stands in a name: the blanks around it taken off; every
// character that cannot stand in a file name on Windows or Linux made '_'
// (control characters, bytes beyond ASCII, / \ : * ? " < > |, the ~ of
// Windows' short names, and a trailing point or blank, which Windows drops);
// "_" for an empty label; and '_' put after the stem (the part before the
// first point, without the blanks that end it) of a label that Windows would
// take for a device: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, CONIN$,
// CONOUT$, in any case ("PRN .x" too, since Windows drops those blanks).
std::string label_for_name(Line label);

// The same for any text (a type, for instance).
std::string text_for_name(std::string_view text);

// Whether a part of a path is a name Windows gives to a device (above).
bool is_device_name(std::string_view part);

// What a step puts into its file's name.
struct StepNameParts {
  std::uint64_t ordinal = 0;
  std::string label;  // label_for_name
  std::string date;   // YYYY-MM-DD, or the label
  std::string time;   // the shortest exact spelling, or the label
};

StepNameParts step_name_parts(std::uint64_t ordinal, TimeStepKind kind, Line label);

// The file name for a step's block of a type (the type argument as typed; in
// the name it is made safe as a label is).
std::string make_file_name(const NamePattern& pattern, const StepNameParts& step,
                           std::string_view type);

// The form in which two names compare equal exactly when they name the same
// file on Windows (see above); \ and / both separate the parts.
std::string name_key(std::string_view name);

// The names given so far in a run, by key, with the step that has each.
// Grows with the number of steps, never with their size.
using NameTable = std::unordered_map<std::string, std::uint64_t>;

}  // namespace rivlok
