// Opening and closing the files a program reads and writes: the one place
// where paths meet the system. Paths are UTF-8 on every system (on Windows
// they are opened through the wide-character API, also when longer than 260
// characters). Files are opened as binary streams (the text-mode rules are
// applied by the reader and the writer themselves) and shared, so that other
// programs may go on reading and writing them while a program runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "system/system_error.h"

namespace rivlok {

// Every call that can fail hands back the system's reason for the failure in
// its SystemError parameter, which is set only when the call fails.

// Opens the source for reading; nullptr when it cannot be opened or is not a
// file that can be read as one (a directory, for instance).
std::FILE* open_source(const char* path, SystemError& error);

// The source a companion program's operand names: "-" is standard input
// (binary, read in the reader's large blocks), anything else a path opened by
// open_source. nullptr as for open_source.
std::FILE* open_source_operand(const char* operand, SystemError& error);

// Closes a source of open_source_operand; standard input is left open. Read
// only: nothing can be lost.
void close_source_operand(std::FILE* source);

enum class TargetOpen : std::uint8_t {
  opened,     // target holds the open, emptied stream
  is_source,  // the path names the file source has open; nothing was changed
  exists,     // replace_existing was false and the path names an existing file
  failed,     // not opened (or its identity could not be established): untouched
};

// Opens the target for writing without emptying it, compares the identity of
// the two open files, and only then empties the target (a regular file only:
// a device or a pipe is written as it is). The path is looked up once, so it
// cannot name another file between the check and the write. With
// replace_existing false, an existing file is never opened (exists). target
// is set only when the result is opened.
TargetOpen open_target(const char* path, std::FILE* source, bool replace_existing,
                       std::FILE*& target, SystemError& error);

// Flushes the target, checks that no write to it has failed, and closes it.
// False when any of these failed: the file does not hold what was written.
bool close_target(std::FILE* target, SystemError& error);

// Ends the writing to a standard stream: flushes and closes it. Returns the
// reason of the first failure, taken where it happened (earlier: that of a
// write before, where one failed), or 0 when everything went out.
int close_output_stream(std::FILE* stream, int earlier);

// The size of an open regular file in bytes; -1 when it has none (a pipe, a
// device: error untouched) or it cannot be told (error says why).
std::int64_t file_size(std::FILE* file, SystemError& error);

// Positions an open file at offset bytes from its start (beyond 2 GiB too);
// false, with the system's reason, when it cannot be positioned.
bool seek_file(std::FILE* file, std::uint64_t offset, SystemError& error);

}  // namespace rivlok
