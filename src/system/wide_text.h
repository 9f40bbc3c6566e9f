// Windows only: the UTF-8 texts of the rest of the program as the UTF-16
// texts of the system's wide-character API, and back.
#pragma once

#if defined(_WIN32)

#include <string>
#include <string_view>

namespace rivlok {

// UTF-16 from UTF-8. A byte sequence that is not UTF-8 gives an empty text
// (which names no file: a replacement character might name another one).
std::wstring widen(std::string_view utf8);

// UTF-8 from UTF-16 (an unpaired surrogate becomes U+FFFD).
std::string narrow(std::wstring_view wide);

// The name to hand to CreateFileW for a UTF-8 path. A path that, as given or
// in its absolute form, is too long for the classic limit of 260 characters
// is given in its extended form: "\\?\" and the absolute path (made from a
// relative one against the current folder), "\\?\UNC\server\share\..." for
// a network path. Other paths stay as they are.
std::wstring system_path(const char* utf8);

}  // namespace rivlok

#endif
