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

namespace {

// A C library errno value, or on Windows a system error code (win32 set).
// Not kept per thread: with MinGW a thread_local is reached through
// TlsGetValue, which clears the system's last error that callers read on.
// The programs have one thread; the Python module keeps its own reasons.
struct LastError {
  int code = 0;
  bool win32 = false;
};
LastError last_error;

}  // namespace

void keep_errno() { last_error = {errno, false}; }

void keep_error(int code) { last_error = {code, false}; }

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

void keep_last_error() {
  const DWORD code = GetLastError();
  const int mapped = errno_of(code);
  last_error = mapped != 0 ? LastError{mapped, false} : LastError{static_cast<int>(code), true};
}

void keep_write_error() {
  const int mapped = errno_of(static_cast<DWORD>(_doserrno));
  last_error = {mapped != 0 ? mapped : (errno != 0 ? errno : EIO), false};
}

const char* system_error_text() {
  static std::array<char, 512> text{};
  if (!last_error.win32) {
    return std::strerror(last_error.code);
  }
  std::array<wchar_t, 256> wide{};
  DWORD size = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              static_cast<DWORD>(last_error.code), 0, wide.data(),
                              static_cast<DWORD>(wide.size()), nullptr);
  // The system's sentences end with a full stop and a line end.
  while (size != 0 && (wide[size - 1] == L'\n' || wide[size - 1] == L'\r' ||
                       wide[size - 1] == L' ' || wide[size - 1] == L'.')) {
    --size;
  }
  if (size == 0) {
    static_cast<void>(std::snprintf(text.data(), text.size(), "system error %d", last_error.code));
    return text.data();
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(size), text.data(),
                          static_cast<int>(text.size() - 1), nullptr, nullptr);
  text[bytes > 0 ? static_cast<std::size_t>(bytes) : 0] = '\0';
  return text.data();
}

#else

void keep_write_error() { last_error = {errno != 0 ? errno : EIO, false}; }

const char* system_error_text() { return std::strerror(last_error.code); }

#endif

}  // namespace rivlok
