// Text from a source file shown to people, in double quotes: printable ASCII
// as it is, everything else as an escape (\n, \r, \t, \", \\, \xNN), so that
// no byte of a file can act on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace rivlok {

std::string printable(std::string_view text);

// A name the user gave (a path, an argument) in a message: in single quotes,
// as it is.
std::string quoted(std::string_view name);

}  // namespace rivlok
