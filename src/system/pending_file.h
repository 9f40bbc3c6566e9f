// Files that a program makes anew, such as the many files of rivlok-split:
// each is written under a temporary name in its final folder and given its
// final name only when it is complete, so that a final name never holds part
// of a file, whatever stops the program.
//
// The temporary name is ".<program>-<process>-<count>.part" (for instance
// ".rivlok-split-4711-3.part"). An interrupt (SIGINT, SIGTERM or SIGHUP;
// Ctrl-C, Ctrl-Break or the console closing on Windows) removes the pending
// file before the program ends; only a program killed outright (SIGKILL, the
// task manager) leaves one behind, recognisable by that name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "system/system_error.h"

namespace rivlok {

// What a path names, looked up without following a link at its end.
enum class NameKind : std::uint8_t {
  none,          // nothing by that name
  regular_file,  // a regular file, and not the source
  source,        // the file source has open, by this or any other name
  other,         // a symbolic link, folder, device, pipe or socket
  unknown,       // it cannot be looked up (error says why)
};

NameKind look_up_name(const char* path, std::FILE* source, SystemError& error);

// What the folder of a file's path is, links followed: the part before the
// last separator, or the working folder for a name alone.
enum class FolderKind : std::uint8_t {
  folder,      // a folder (or a link to one)
  missing,     // nothing by that name
  not_folder,  // a file, or a path through one
  unknown,     // it cannot be looked up (error says why)
};

// The folder part of path, without the separator that ends it ("" for a name
// alone; "/" for a name in the root).
std::string folder_of_path(const char* path);

// What folder (from folder_of_path) names.
FolderKind look_up_folder(const std::string& folder, SystemError& error);

// Whether every part of path between separators is short enough for the
// system to make a file of that name (255 bytes on POSIX, 255 UTF-16 units on
// Windows) and, on POSIX, the whole path shorter than PATH_MAX.
bool name_fits_system(const char* path);

struct PendingFile {
  std::FILE* stream = nullptr;  // open for writing while the file is pending
  std::string path;             // the temporary name
  SystemError error;            // why its creation or commit failed
  // Whether an interrupt removes it (see above); set before it is created.
  // A library whose caller handles interrupts itself makes pending files
  // without, and then from several threads at once if it likes.
  bool removed_on_interrupt = true;
};

// Creates a new, empty file beside final_path (in the same folder) under a
// temporary name for program, exclusively: no file of that name is opened,
// replaced or followed. False when it cannot be created (file.error says
// why).
bool create_pending_file(const char* final_path, const char* program, PendingFile& file);

// Gives a pending file, still open, the permissions its final name is to
// have: with replace, those of the regular file of that name (on POSIX its
// permission bits, and its owner and group where the system permits; on
// Windows its access list); else those a file made anew there gets (on POSIX
// what the umask leaves of 0666). Until then a pending file is readable by
// its owner alone. False with the system's reason in error when they cannot
// be given.
bool give_final_permissions(std::FILE* stream, const char* final_path, bool replace,
                            SystemError& error);

enum class Commit : std::uint8_t {
  done,          // the file is complete under final_path
  write_failed,  // a write, the flush or the close failed
  exists,        // replace was false and final_path exists
  not_regular,   // final_path names something that is not a regular file
  failed,        // the permissions could not be given, or the renaming failed
};

// Gives the pending file its final permissions (give_final_permissions),
// flushes, checks and closes it, then gives it final_path:
// with replace, atomically in place of a regular file of that name (another
// hard link to the old file keeps the old content); without, only where no
// file of that name exists. On any failure the temporary file is removed, and
// file.error says why (but for exists and not_regular, which need no reason).
Commit commit_pending_file(PendingFile& file, const char* final_path, bool replace);

// Closes and removes a pending file.
void discard_pending_file(PendingFile& file);

}  // namespace rivlok
