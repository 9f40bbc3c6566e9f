// Opening the source and the target, the converter's only system-specific
// piece. Both files are opened as binary streams (the text-mode rules are
// applied by the reader and the writer themselves) and shared, so that other
// programs may go on reading and writing them while the converter runs.
#pragma once

#include <cstdio>

namespace rivlok {

// Opens the source for reading; nullptr when it cannot be opened or is not a
// file that can be read as one (a directory, for instance).
std::FILE* open_source(const char* path);

// Creates or empties the target and opens it for writing; nullptr on failure.
std::FILE* open_target(const char* path);

// Whether path names the file the source stream has open, however it is
// spelled (another relative path, a symbolic or a hard link).
bool is_same_file(std::FILE* source, const char* path);

}  // namespace rivlok
