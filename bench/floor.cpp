// The cost of moving the bytes at all, as a yardstick for the benchmarks:
//
//   floor SOURCE [TARGET BYTES]
//   floor SOURCE --renamed TARGET BYTES [TARGET BYTES]...
//
// reads SOURCE to its end in 1 MiB blocks with read() into one page-aligned
// block; with TARGET and BYTES it then creates TARGET and writes BYTES bytes
// to it in 1 MiB blocks with write(). No program that reads the source and
// writes a target of that size through the system's file API can do less.
// With --renamed it writes each TARGET as a program that never shows a part
// of a file under its name must: to TARGET.floor-part, created anew, closed,
// then renamed onto TARGET (replacing the file there). That is the floor of a
// program that writes many files that way. Linux only (the benchmarks run
// there).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20U;
constexpr std::size_t page_size = 4096;

alignas(page_size) std::array<char, block_size> block;

int fail(const char* what, const char* path) {
  static_cast<void>(std::fprintf(stderr, "floor: %s: %s\n", path, what));
  return 1;
}

// Writes bytes blanks to the open file; false (said) on a failed write.
bool write_blanks(int target, unsigned long long bytes, const char* path) {
  while (bytes != 0) {
    const std::size_t size = bytes < block_size ? static_cast<std::size_t>(bytes) : block_size;
    const ssize_t put = write(target, block.data(), size);
    if (put <= 0) {
      static_cast<void>(fail(put < 0 ? std::strerror(errno) : "nothing written", path));
      return false;
    }
    bytes -= static_cast<unsigned long long>(put);
  }
  return true;
}

bool read_count(const char* text, unsigned long long& count) {
  char* end = nullptr;
  count = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool renamed = argc > 2 && std::strcmp(argv[2], "--renamed") == 0;
  const int first_target = renamed ? 3 : 2;
  if ((renamed ? argc < 5 : argc != 2 && argc != 4) || (argc - first_target) % 2 != 0) {
    static_cast<void>(std::fputs(
        "usage: floor SOURCE [TARGET BYTES]\n       floor SOURCE --renamed TARGET BYTES...\n",
        stderr));
    return 2;
  }
  const int source = open(argv[1], O_RDONLY);
  if (source < 0) {
    return fail(std::strerror(errno), argv[1]);
  }
  for (;;) {
    const ssize_t got = read(source, block.data(), block.size());
    if (got < 0) {
      return fail(std::strerror(errno), argv[1]);
    }
    if (got == 0) {
      break;
    }
  }
  static_cast<void>(close(source));  // read only: nothing can be lost
  block.fill(' ');
  for (int i = first_target; i < argc; i += 2) {
    const char* const path = argv[i];
    unsigned long long bytes = 0;
    if (!read_count(argv[i + 1], bytes)) {
      static_cast<void>(std::fputs("floor: BYTES must be a number\n", stderr));
      return 2;
    }
    const std::string part = std::string(path) + ".floor-part";
    const int target = renamed ? open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666)
                               : open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (target < 0) {
      return fail(std::strerror(errno), renamed ? part.c_str() : path);
    }
    if (!write_blanks(target, bytes, path)) {
      return 1;
    }
    if (close(target) != 0) {
      return fail(std::strerror(errno), path);
    }
    if (renamed && rename(part.c_str(), path) != 0) {
      return fail(std::strerror(errno), path);
    }
  }
  return 0;
}
