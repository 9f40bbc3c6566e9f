// rivlok-split's run over the source: one net target file per time step that
// holds the type, each written by the converter's own code from the records
// the converter's own search finds, so that each is byte for byte what rivlok
// writes for that step. Messages go to standard error.
//
// Every file is written under a temporary name beside its final one and
// renamed when complete (system/pending_file.h). From a source that can be
// read twice, every name is made and checked before the first file is
// written, and the writing then goes from each selected step's header
// straight to the next one's, as that first pass found them; from a pipe,
// each name is checked when its step arrives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "split/file_names.h"
#include "text/line_reader.h"
#include "transient/step_selection.h"

namespace rivlok {

// The most data types one run takes.
inline constexpr std::size_t max_split_types = 64;

struct SplitOptions {
  const char* source = nullptr;
  // The data types, each written whole as its files' header line. Several
  // need {type} in the pattern, distinct first four characters, and none
  // that a record line can begin with (see types_split_together).
  std::vector<const char*> types;
  NamePattern pattern;
  const char* numtarget = nullptr;  // nullptr: the converter's default width
  StepSelection steps;
  bool force = false;
  bool verbose = false;
  bool quiet = false;  // nothing but errors: no progress line, no summary
};

// The working storage of one run, fixed whatever the source.
struct SplitStore {
  alignas(reader_block_alignment) std::array<char, source_block_size> source_block{};
  std::array<char, std::size_t{1} << 18U> target_block{};
};

// Whether these types can be split in one pass: at most max_split_types, no
// two of them selecting the same blocks (the same first four characters), and,
// when there are several, none that a record line can begin with (a digit,
// blank, sign or line end first): the blocks of the others would hide it. An
// empty text, or one that says why not (for a message).
std::string types_split_together(const std::vector<const char*>& types);

// Writes the files for source (opened by open_source; options.source is its
// path, for messages). Returns the exit status: 0, 1 or 2 (see the man page).
int split_steps(std::FILE* source, const SplitOptions& options, SplitStore& store);

}  // namespace rivlok
