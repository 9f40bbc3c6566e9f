/*
 * Turns the error of a failed call into a SystemError, and a SystemError into words. On Windows,
 * codes from GetLastError, from a call's own result and from _doserrno all pass through one table,
 * errno_of. The win32 flag set there decides whether describe asks strerror or FormatMessageW.
 * Elsewhere the code is an errno value, so strerror alone serves.
 */
#include "system/system_error.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <stdlib.h>  // _doserrno
#include <windows.h>
#endif

namespace rivlok {

SystemError SystemError::from_errno() { return {errno, false}; }

#if defined(_WIN32)

namespace {

// The errno value for a system error code, or 0 where there is none.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return 0;
  }
}

}  // namespace

SystemError SystemError::of_system(unsigned long code) {
  const int mapped = errno_of(static_cast<DWORD>(code));
  // No errno value is 0, so 0 can mean unmapped: ERROR_SHARING_VIOLATION becomes {EACCES, false},
  // while ERROR_BROKEN_PIPE keeps its own number with win32 true.
  return mapped != 0 ? SystemError{mapped, false} : SystemError{static_cast<int>(code), true};
}

SystemError SystemError::from_last_error() { return of_system(GetLastError()); }

SystemError SystemError::from_write() {
  // Copied first, so that nothing called below can change it.
  const int error = errno;
  const int mapped = errno_of(static_cast<DWORD>(_doserrno));
  return {mapped != 0 ? mapped : (error != 0 ? error : EIO), false};
}

std::string describe(SystemError error) {
  if (!error.win32) {
    return std::strerror(error.code);
  }
  std::array<wchar_t, 256> wide{};
  // Without FORMAT_MESSAGE_IGNORE_INSERTS, a message holding %1 would look for arguments, and none
  // are passed.
  DWORD size = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              static_cast<DWORD>(error.code), 0, wide.data(),
                              static_cast<DWORD>(wide.size()), nullptr);
  // The system's sentences end with a full stop and a line end.
  while (size != 0 && (wide[size - 1] == L'\n' || wide[size - 1] == L'\r' ||
                       wide[size - 1] == L' ' || wide[size - 1] == L'.')) {
    --size;
  }
  std::array<char, 512> text{};
  // Reached when the system has no text for the code, when the text does not fit the buffer, or
  // when trimming left nothing.
  if (size == 0) {
    static_cast<void>(std::snprintf(text.data(), text.size(), "system error %d", error.code));
    return text.data();
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(size), text.data(),
                          static_cast<int>(text.size() - 1), nullptr, nullptr);
  // The input length was given without a terminator, so bytes counts the text alone.
  return {text.data(), bytes > 0 ? static_cast<std::size_t>(bytes) : 0};
}

#else

SystemError SystemError::from_write() {
  const int error = errno;
  return {error != 0 ? error : EIO, false};
}

std::string describe(SystemError error) { return std::strerror(error.code); }

#endif

}  // namespace rivlok
