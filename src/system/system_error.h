// The reason a call into the system failed, so that a message can give the
// system's own words for it. It is taken right after the failing call, before
// anything else can change errno or the last error, and handed back with that
// call's result: in an out parameter, or kept by the object whose operation
// failed (a pending file, an output buffer). There is no failure state shared
// by the process: the Python module runs passes in several threads at once.
#pragma once

#include <string>

namespace rivlok {

struct SystemError {
  int code = 0;        // a C library errno value; with win32, a system error code
  bool win32 = false;  // code is the system's own (Windows), not an errno value

  // errno as it is now: taken right after the failing call.
  static SystemError from_errno();

  // A C library errno value chosen by the caller (EISDIR for a folder).
  static SystemError of(int code) { return {code, false}; }

#if defined(_WIN32)
  // GetLastError() as it is now: the common system errors as the C library's
  // errno values, so that their words are the same as on POSIX ("No such file
  // or directory"); the others keep the system's own words.
  static SystemError from_last_error();

  // The same for a system error code handed back by the call itself.
  static SystemError of_system(unsigned long code);
#endif

  // After a failed write or flush through the C library: errno (EIO when it
  // says nothing). On Windows the C library's own record of the system's
  // error comes first where it has one, as it maps some (a full disk among
  // them) to errno values of other meaning.
  static SystemError from_write();
};

// The system's words for error, e.g. "No such file or directory".
std::string describe(SystemError error);

}  // namespace rivlok
