/*
 * Puts the converter's fixed wording and the caller's strings together on standard output, piece
 * by piece and without building a joined string first. The one-line messages return at once and
 * leave the exit status to the caller, while the usage text also waits for a key and hands back a
 * status.
 */
#include "convert/messages.h"

#include <cstdio>
#include <initializer_list>

#include "convert/support_address.h"
#include "system/console.h"

namespace rivlok {

namespace {

void say(std::initializer_list<const char*> pieces) {
  for (const char* piece : pieces) {
    write_text(stdout, piece);
  }
}

}  // namespace

int print_usage() {
  say({"\nUse:", "\n   rivlok source type timestep target",
       "\nWith:", "\n   source    - transient input file (KORVAL)",
       "\n   type      - KORVAL data type like POTE",
       "\n   timestep  - like DD.MM.YYYY (DATUM) or X.X (ZEIT)",
       "\n   target    - target file, format net", "\n  [numtarget - INUM target net (default=6)]",
       "\n", "\nTrouble?", "\n   mailto:", support_address, "\n   subject:rivlok", "\n"});
  // Pushes out the usage text, and a message said just before it, so that both can be seen before
  // the read below blocks.
  static_cast<void>(std::fflush(stdout));
  // Kept as int, so that a byte of 255 stays distinct from EOF.
  const int key = std::getchar();
  // EOF is only promised to be negative, so it is pinned to -1; a failed read gives it too.
  return key == EOF ? -1 : key;
}

void say_cannot_open_source(const char* source) {
  say({"\nUnable to open file <", source, ">?!\n"});
}

void say_cannot_open_target(const char* target) {
  say({"\nUnable to open file <", target, ">. Maybe it's locked by another program?!\n"});
}

void say_target_is_source(const char* target) {
  say({"\nTarget file <", target, "> is the source file?!\n"});
}

void say_time_step_not_found(const char* timestep) {
  say({"\nUnable to find time step <", timestep, ">?!\n"});
}

void say_data_type_not_found(const char* type, const char* timestep) {
  say({"\nUnable to find data type <", type, "> in time step <", timestep, ">?!\n"});
}

// Said by convert in place of the two not-found messages when the reader failed, so a read error
// is not reported as a missing step or type.
void say_cannot_read_source(const char* source) {
  say({"\nUnable to read file <", source, ">?!\n"});
}

void say_cannot_write_target(const char* target) {
  say({"\nUnable to write file <", target, ">?!\n"});
}

}  // namespace rivlok
