// The shortest spelling of a double that reads back exactly, as time labels
// are given in arguments, names and listings.
#pragma once

#include <cstddef>

namespace rivlok {

// The most characters write_shortest writes: "-", 17 digits, "." and "e-308".
inline constexpr std::size_t max_shortest_chars = 24;

// Writes value in its shortest spelling that reads back exactly; an infinity
// as 1e999 or -1e999. Returns the number of characters (at most
// max_shortest_chars); out has room for that many, and the bytes after the
// spelling up to there may be written too.
std::size_t write_shortest(double value, char* out);

}  // namespace rivlok
