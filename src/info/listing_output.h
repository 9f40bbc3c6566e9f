// The listing written for people (aligned text, one group of lines per time
// step, or one line per step with brief) or for scripts (one JSON document;
// its fields are described in the man page). Both begin with a summary of the
// whole file, so the steps' part is held until the file has been read: in
// memory up to a limit, past it in a temporary file that is deleted when it
// is closed. Texts from the file are escaped, so the output is plain ASCII.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "info/summary.h"
#include "transient/listing.h"

namespace rivlok {

// The steps' part of the listing until the summary has been written.
struct HeldOutput {
  std::vector<char> memory;
  std::size_t memory_limit = std::size_t{16} * 1024 * 1024;
  std::FILE* spill = nullptr;  // past the limit: a temporary file
  int error = 0;               // errno of the first failure to hold output; 0: none
};

// The version of the JSON document's layout, its first field.
inline constexpr int json_format_version = 2;

// The types a step holds records of (the block the converter selects for
// each), in file order: at most one per distinct block start the step keeps.
struct StepTypes {
  std::array<std::array<char, type_chars>, block_table_limit> types{};
  std::array<std::uint8_t, block_table_limit> sizes{};
  std::size_t count = 0;
};

struct ListingWriter {
  std::FILE* stream = stdout;
  int write_error = 0;  // errno of the first write to the stream that failed; 0: none
  bool json = false;
  bool brief = false;
  const char* source_path = "";
  std::array<char, std::size_t{64} * 1024> buffer{};
  std::size_t size = 0;
  bool holding = true;  // the buffer goes to held, not yet to the stream
  HeldOutput held;
  SourceListing source;
  FileSummary summary;
  std::uint64_t blocks_in_step = 0;
  StepTypes step_types;
  void (*progress)(void* context) = nullptr;  // handed on from the sink
  void* progress_context = nullptr;
  std::string text_scratch;  // a text from the file as it is written, kept for the run
};

ListingSink make_listing_sink(ListingWriter& writer);

// Writes the summary, the steps' part held so far and the closing lines.
// False when the steps' part could not be held (held.error says why); the
// summary is written all the same.
bool finish_listing(ListingWriter& writer, const ListingTotals& totals);

}  // namespace rivlok
