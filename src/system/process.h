// The process's surroundings: its standard descriptors, its signals and its
// command-line words.
#pragma once

#include <cstdio>

namespace rivlok {

// Called first thing in main. On POSIX, opens /dev/null on each of the
// descriptors 0, 1 and 2 that is closed (so that no file opened later takes
// its number and no message can land in it), and ignores SIGXFSZ (so that a
// file size limit is an ordinary write error, reported as such). Nothing to
// do on Windows.
void prepare_process();

// The reason the standard descriptor (0, 1 or 2) could not be used when
// prepare_process looked at it (EBADF: it was closed, and /dev/null now
// holds its number), or 0 when it was open. Always 0 on Windows (not looked
// at there).
int standard_descriptor_error(int descriptor);

// Whether the stream is an interactive terminal (a console on Windows).
bool is_terminal(std::FILE* stream);

// The program's real main: the command-line words, UTF-8 on every system.
using ProgramMain = int (*)(int argc, char** argv);

// Runs program with the command-line words as UTF-8. On POSIX these are argv
// itself; on Windows they are taken from the process's UTF-16 command line,
// so that every name that can be typed arrives whatever the code page.
int run_with_utf8_arguments(int argc, char** argv, ProgramMain program);

}  // namespace rivlok

// Defines main for a program whose own main is function (a ProgramMain):
// prepares the process, then runs function with UTF-8 words.
#define RIVLOK_MAIN(function)                                     \
  int main(int argc, char** argv) {                               \
    rivlok::prepare_process();                                    \
    return rivlok::run_with_utf8_arguments(argc, argv, function); \
  }
