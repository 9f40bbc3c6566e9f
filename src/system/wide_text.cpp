/*
 * Converts between UTF-8 and UTF-16 in two passes, one to measure and one to fill a string of
 * exactly that size. system_path widens its argument, then uses the absolute form to decide
 * whether a prefix is needed.
 */
#include "system/wide_text.h"

#if defined(_WIN32)

#include <windows.h>

namespace rivlok {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes malformed input fail here with a count of 0, instead of being
  // replaced.
  const int count =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (count <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), count);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (count <= 0) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

std::wstring system_path(const char* utf8) {
  std::wstring wide = widen(utf8);
  const std::wstring_view view(wide);
  if (view.starts_with(L"\\\\?\\") || view.starts_with(L"\\\\.\\") || view.starts_with(L"\\??\\")) {
    return wide;  // already extended, or a device
  }
  // This count includes the terminating null, the next call's does not: C:\a gives 5, then 4. A
  // second result of 5 or more means the path no longer fits.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return wide;
  }
  std::wstring full(needed, L'\0');
  const DWORD size = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (size == 0 || size >= needed) {
    return wide;
  }
  full.resize(size);
  // Folders have 12 characters less (room for an 8.3 name).
  constexpr std::size_t classic_limit = MAX_PATH - 12;
  // The limit is 260 - 12 = 248: two lengths of 247 keep the path as given, one of 248 does not.
  if ((wide.size() < classic_limit && full.size() < classic_limit) ||
      full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\")) {
    return wide;
  }
  // Dropping the two leading backslashes turns \\server\share\f into \\?\UNC\server\share\f.
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

}  // namespace rivlok

#endif
