// Finding the first of a few bytes in a stretch of text: the search that
// skipping through a file spends its time in.
#pragma once

#include <cstddef>
#include <string_view>

namespace rivlok {

// The most bytes one search looks for at once.
inline constexpr std::size_t max_search_bytes = 4;

// The first byte in [first, last) that is one of set; last if there is none.
// set holds 1 to max_search_bytes bytes. Compares 32 bytes at a time with
// AVX2 on x86-64 processors that have it (wide_search_available() tells),
// otherwise searches the portable way below; both give the same.
const char* find_any_of(const char* first, const char* last, std::string_view set);
bool wide_search_available();

// The same, the portable way: the C library's memchr once per byte of set,
// each stopping at the best hit so far.
const char* find_any_of_portable(const char* first, const char* last, std::string_view set);

}  // namespace rivlok
