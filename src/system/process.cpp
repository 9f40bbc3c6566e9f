#include "system/process.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#endif

namespace rivlok {

#if defined(_WIN32)

// The C runtime's own parser of the UTF-16 command line, the one that makes
// argv for a wmain (and argv from the ANSI command line for main), so the
// words are cut exactly as in every other program. (Shell32's
// CommandLineToArgvW differs in details and loads the window system.)
extern "C" {
struct CrtStartupInfo {
  int new_mode;
};
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                   CrtStartupInfo* info);
}

void prepare_process() {}

int standard_descriptor_error(int /*descriptor*/) { return 0; }

bool is_terminal(std::FILE* stream) {
  // The system's own handles for the standard streams (the C library's
  // checks end the process when one was closed at the start).
  const int descriptor = _fileno(stream);
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (stream == stdin) {
    handle = GetStdHandle(STD_INPUT_HANDLE);
  } else if (stream == stdout) {
    handle = GetStdHandle(STD_OUTPUT_HANDLE);
  } else if (stream == stderr) {
    handle = GetStdHandle(STD_ERROR_HANDLE);
  } else if (descriptor >= 0) {
    handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  }
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

int run_with_utf8_arguments(int argc, char** argv, ProgramMain program) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  CrtStartupInfo info{};
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) < 0 || wide == nullptr) {
    return program(argc, argv);
  }
  // Kept for the whole run, as argv is.
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    words.push_back(narrow(wide[i]));
  }
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return program(count, pointers.data());
}

#else

namespace {

// What prepare_process found on descriptors 0, 1 and 2.
std::array<int, 3> standard_errors{};

}  // namespace

void prepare_process() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      standard_errors.at(static_cast<std::size_t>(descriptor)) = EBADF;
      // The lowest free number: this one, as those below it are open.
      const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
      if (opened != -1 && opened != descriptor) {
        static_cast<void>(dup2(opened, descriptor));
        static_cast<void>(close(opened));
      }
    }
  }
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

int standard_descriptor_error(int descriptor) {
  return descriptor >= 0 && descriptor <= 2
             ? standard_errors.at(static_cast<std::size_t>(descriptor))
             : 0;
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int run_with_utf8_arguments(int argc, char** argv, ProgramMain program) {
  return program(argc, argv);
}

#endif

}  // namespace rivlok
