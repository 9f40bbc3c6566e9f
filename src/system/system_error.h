// The last failure of a call into the system, kept where it happens so that
// a message can give the system's own words for it. One slot for the process:
// the programs have one thread, and the Python module does not use it.
#pragma once

namespace rivlok {

// Keeps errno as the last failure.
void keep_errno();

// Keeps a C library errno value as the last failure.
void keep_error(int code);

#if defined(_WIN32)
// Keeps GetLastError() as the last failure: the common system errors as the
// C library's errno values, so that their words are the same as on POSIX
// ("No such file or directory"); the others keep the system's own words.
void keep_last_error();
#endif

// After a failed write or flush through the C library: errno (EIO when it
// says nothing). On Windows the C library's own record of the system's error
// comes first where it has one, as it maps some (a full disk among them) to
// errno values of other meaning.
void keep_write_error();

// The system's words for the last failure kept, e.g. "No such file or
// directory".
const char* system_error_text();

}  // namespace rivlok
