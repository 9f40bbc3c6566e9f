// The listing written for people (aligned text, one group of lines per time
// step) or for scripts (one JSON document; its fields are described in the
// man page). Everything goes to standard output through a buffer of fixed
// size; texts from the file are escaped, so the output is plain ASCII.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "info/listing.h"

namespace rivlok {

struct ListingWriter {
  std::FILE* stream = stdout;
  bool json = false;
  const char* source_path = "";
  std::array<char, std::size_t{64} * 1024> buffer{};
  std::size_t size = 0;
  std::uint64_t blocks_in_step = 0;
  void (*progress)(void* context) = nullptr;  // handed on from the sink
  void* progress_context = nullptr;
};

ListingSink make_listing_sink(ListingWriter& writer);

// Writes a listed value as the net file writes it, without padding; returns
// the number of characters. out has room for max_fixed_chars
// (net/fixed_format.h).
std::size_t write_listed_value(const ListedValue& value, char* out);

// Writes the closing lines and everything still buffered.
void finish_listing(ListingWriter& writer, const ListingTotals& totals);

// Appends text as a JSON string body: quote, backslash and control bytes
// escaped, a byte beyond ASCII as \u00XX with the byte's value, or as it is
// with keep_utf8 (for UTF-8 text such as the path).
void append_json_text(ListingWriter& writer, const char* text, std::size_t size, bool keep_utf8);

}  // namespace rivlok
