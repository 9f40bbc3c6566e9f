#include "system/console.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <array>
#endif

namespace rivlok {

#if defined(_WIN32)

void write_text(std::FILE* stream, std::string_view utf8) {
  // The system's own handle: the C library's may be missing (its checks end
  // the process when a standard handle was closed at the start).
  if (utf8.empty()) {
    return;  // an empty view may have no data at all, which fwrite must not be given
  }
  HANDLE const console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console == nullptr || console == INVALID_HANDLE_VALUE ||
      GetConsoleMode(console, &mode) == 0) {
    static_cast<void>(
        std::fwrite(utf8.data(), 1, utf8.size(), stream));  // nothing to do if it fails
    return;
  }
  static_cast<void>(std::fflush(stream));  // whatever went out through the stream comes first
  // In pieces of whole characters; a piece of n bytes has at most n UTF-16 units.
  constexpr std::size_t piece = 512;
  std::array<wchar_t, piece> wide{};
  while (!utf8.empty()) {
    std::size_t take = std::min(utf8.size(), piece);
    if (take < utf8.size()) {
      std::size_t start = take;  // back to the first byte of the character cut
      while (start != 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0U) == 0x80U) {
        --start;
      }
      take = start != 0 ? start : take;
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(take),
                                          wide.data(), static_cast<int>(wide.size()));
    DWORD written = 0;
    static_cast<void>(WriteConsoleW(console, wide.data(), static_cast<DWORD>(std::max(units, 0)),
                                    &written, nullptr));
    utf8.remove_prefix(take);
  }
}

#else

void write_text(std::FILE* stream, std::string_view utf8) {
  if (utf8.empty()) {
    return;  // an empty view may have no data at all, which fwrite must not be given
  }
  static_cast<void>(std::fwrite(utf8.data(), 1, utf8.size(), stream));  // nothing to do if it fails
}

#endif

}  // namespace rivlok
