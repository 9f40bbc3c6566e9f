// Text from a source file shown to people, in double quotes: printable ASCII
// as it is, everything else as an escape (\n, \r, \t, \", \\, \xNN), so that
// no byte of a file can act on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace rivlok {

std::string printable(std::string_view text);

}  // namespace rivlok
