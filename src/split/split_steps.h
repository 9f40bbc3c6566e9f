// rivlok-split's run over the source: one net target file per time step that
// holds the type, each written by the converter's own code from the records
// the converter's own search finds, so that each is byte for byte what rivlok
// writes for that step. Messages go to standard error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "split/file_names.h"

namespace rivlok {

struct SplitOptions {
  const char* source = nullptr;
  const char* type = nullptr;
  const char* pattern = nullptr;
  const char* numtarget = nullptr;  // nullptr: width 6
  StepSelection steps;
  bool force = false;
  bool verbose = false;
};

// {n} is padded to the digits of the step count, which a source read from a
// pipe does not tell in advance: there it has this many digits.
inline constexpr int pipe_digits = 6;

// The working storage of one run, fixed whatever the source.
struct SplitStore {
  std::array<char, std::size_t{128} * 1024> source_block{};
  std::array<char, std::size_t{1} << 18U> target_block{};
  NameTable names;
};

// Writes the files for source (opened by open_source; options.source is its
// path, for messages). Returns the exit status: 0, 1 or 2 (see the man page).
int split_steps(std::FILE* source, const SplitOptions& options, SplitStore& store);

}  // namespace rivlok
