#include "system/process.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "system/wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace rivlok {

#if defined(_WIN32)

void prepare_process() {}

bool is_terminal(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

int run_with_utf8_arguments(int argc, char** argv, ProgramMain program) {
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return program(argc, argv);
  }
  // Kept for the whole run, as argv is.
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    words.push_back(narrow(wide[i]));
  }
  LocalFree(static_cast<HLOCAL>(wide));
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return program(count, pointers.data());
}

#else

void prepare_process() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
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

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int run_with_utf8_arguments(int argc, char** argv, ProgramMain program) {
  return program(argc, argv);
}

#endif

}  // namespace rivlok
