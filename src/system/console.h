// Text for the person at the console.
#pragma once

#include <cstdio>
#include <string_view>

namespace rivlok {

// Writes UTF-8 text to a standard stream (stdout or stderr). In a Windows
// console it is written as UTF-16, so that every character is shown as it is;
// everywhere else (and when the stream is redirected) the bytes go out as
// they are, through the stream.
void write_text(std::FILE* stream, std::string_view utf8);

}  // namespace rivlok
