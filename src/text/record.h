// One record of a record line as a reader hands it on: its node number and
// its value, with what the quick field readers (quick_fields.h) also learn
// from the text itself.
#pragma once

#include <cstdint>

#include "text/millionths.h"

namespace rivlok {

// What a record's value is known as; every reader sets it.
enum class ValueState : std::uint8_t {
  // value holds the double read from the field (read_real); rounded and
  // digits are not set.
  double_only,
  // rounded holds the value as the target writes it, from the value field's
  // text alone (nearly every record of a full line); value holds the double
  // too where the reader was asked for it, else 0.
  rounded,
  // digits hold the magnitude as the target writes it and rounded.negative
  // its sign (rounded.magnitude is not set): known when the value field's
  // digits give it without any rounding and it is below 10^7 (10^6 when
  // negative), so digit lanes 0-2 (0-3) are 0. value is 0.
  digits,
};

// What a reader works out for the records it reads the quick way (a record
// read the exact way, by cut_record_line in transient/record_lines.h, always
// holds its node and its double: ValueState::double_only):
//
//   for_writing  what the writer needs: the value as ValueState::rounded
//                or ::digits, the node's text in node_chars (node 0 where that
//                is known), no double
//   for_ranges   what a reader that orders the values as written needs:
//                ValueState::rounded (never ::digits) and the node number;
//                node_chars 0, no double
//   with_double  ValueState::rounded, the double in value too, the node and
//                node_chars: all there is
//
// Where the double is not worked out, value is 0.
enum class RecordValues : std::uint8_t { for_writing, for_ranges, with_double };

struct Record {
  // The node number; 0 where node_chars is known in a record read
  // RecordValues::for_writing: node_number gives it for every record.
  std::int64_t node = 0;
  double value = 0.0;
  Millionths rounded{};
  MillionthsDigits digits{};
  // When not 0: the node number's text as the target writes it, right-aligned
  // in 8 character lanes (lane i at bits 8i to 8i + 7, lane 0 first in the
  // text) with blanks before it. Known when the node field holds at most 8
  // digits and no leading zero.
  std::uint64_t node_chars = 0;
  ValueState state = ValueState::double_only;

  bool operator==(const Record&) const = default;
};

// The node number of a record, from its characters where only those are
// known.
inline std::int64_t node_number(const Record& record) {
  if (record.node_chars == 0) {
    return record.node;
  }
  std::int64_t node = 0;
  for (unsigned lane = 0; lane < 8; ++lane) {
    const auto c = static_cast<unsigned>((record.node_chars >> (8 * lane)) & 0xFFU);
    if (c != ' ') {
      node = node * 10 + static_cast<std::int64_t>(c - '0');
    }
  }
  return node;
}

}  // namespace rivlok
