// Which time-step argument picks which time step. The converter takes the
// first step whose label matches the argument: after DATUM when the label's
// first ten characters and the argument's compare equal as by strncmp, after
// ZEIT when the argument (read with e, E, d or D as exponent letter) holds the
// label's number. So the arguments that pick a step are:
//
//   DATUM, label of ten characters or more: every text that begins with the
//          label's first ten characters (whatever follows them);
//   DATUM, shorter label: that text exactly (its line end included);
//   ZEIT:  every spelling of the label's number ("12.5", "12.50", " 12.5",
//          "1.25e1", "12.5 h", ...).
//
// A step is reachable when one of its arguments is taken by no earlier step.
// For every step the natural argument is tried first (the label's first ten
// characters, or the number's shortest exact spelling); when an earlier step
// takes it, other spellings of the same set are tried, each answered by the
// table of earlier labels in constant time:
//
//   - a ZEIT step whose number an earlier ZEIT step holds is shadowed by it
//     whatever the spelling; otherwise only earlier DATUM labels can take a
//     spelling, each one text of ten characters (or one shorter text), so a
//     spelling whose first ten characters no earlier DATUM label has is free:
//     the number with blanks in front and a word after it, in turn;
//   - a DATUM step whose first ten characters an earlier DATUM label has is
//     shadowed by it; otherwise only earlier ZEIT steps can take a text, by
//     its number: where the ten characters end inside a number that more
//     digits change ("1234567890", "0.5       " does not), the texts with
//     digits after them hold ever new numbers, so one that no earlier ZEIT
//     step holds is found.
//
// The table grows with the number of distinct labels: the file is read once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/shortest.h"
#include "transient/transient_reader.h"

namespace rivlok {

// The longest argument choose_step_argument makes: blanks, a shortest double
// spelling (at most 24 characters) and a word after it; or ten label
// characters and digits after them.
inline constexpr std::size_t max_argument_chars = 48;

struct StepArgument {
  std::array<char, max_argument_chars + 1> text{};  // NUL-terminated
  bool exists = false;                              // false for a ZEIT label that holds no number
};

// The natural argument of a step: the label's first ten characters (all of
// the label's content when shorter) for DATUM, the number's shortest exact
// spelling for ZEIT. It picks the step unless an earlier step takes it.
StepArgument natural_argument(const TimeStep& step);

enum class Shadow : std::uint8_t {
  none,     // the argument picks the step
  earlier,  // no argument picks it: the natural one picks the earlier step
  unknown,  // every spelling tried was taken (only past max_spellings_tried)
};

struct ShadowAnswer {
  Shadow shadow = Shadow::none;
  std::uint64_t step = 0;  // the earlier step the natural argument picks (earlier)
};

// The spellings tried for one step at most, beyond its natural argument. Only
// a file made to take them all (hundreds of earlier labels, each made for one
// of them) reaches this.
inline constexpr std::size_t max_spellings_tried = 4096;

// A label's key and the first step that has it, in 16 bytes: the key's
// second word and the step's ordinal share the slot's second word.
struct StepTableSlot {
  std::uint64_t first = 0;
  std::uint64_t second = 0;  // 0: the slot is free
};

// The earlier labels, by the key under which an argument finds them: an
// open-addressing table that doubles when half full.
struct StepTable {
  std::vector<StepTableSlot> slots;
  std::size_t used = 0;
};

struct StepChoice {
  StepArgument argument;  // the argument that picks the step (or, shadowed, the natural one)
  ShadowAnswer shadow;
};

// Finds an argument that picks step ordinal (1, 2, ...) past the earlier
// steps recorded in the table, then records the step's label. Steps must
// come in file order.
StepChoice choose_step_argument(StepTable& table, std::uint64_t ordinal, const TimeStep& step);

}  // namespace rivlok
