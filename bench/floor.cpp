// The cost of moving the bytes at all, as a yardstick for the benchmarks:
//
//   floor SOURCE [TARGET BYTES]
//
// reads SOURCE to its end in 1 MiB blocks with read() into one page-aligned
// block; with TARGET and BYTES it then creates TARGET and writes BYTES bytes
// to it in 1 MiB blocks with write(). No program that reads the source and
// writes a target of that size through the system's file API can do less.
// Linux only (the benchmarks run there).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20U;
constexpr std::size_t page_size = 4096;

alignas(page_size) std::array<char, block_size> block;

int fail(const char* what, const char* path) {
  static_cast<void>(std::fprintf(stderr, "floor: %s: %s\n", path, what));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 4) {
    static_cast<void>(std::fputs("usage: floor SOURCE [TARGET BYTES]\n", stderr));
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
  if (argc == 2) {
    return 0;
  }
  char* end = nullptr;
  unsigned long long left = std::strtoull(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0') {
    static_cast<void>(std::fputs("floor: BYTES must be a number\n", stderr));
    return 2;
  }
  const int target = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (target < 0) {
    return fail(std::strerror(errno), argv[2]);
  }
  block.fill(' ');
  while (left != 0) {
    const std::size_t size = left < block_size ? static_cast<std::size_t>(left) : block_size;
    const ssize_t put = write(target, block.data(), size);
    if (put <= 0) {
      return fail(put < 0 ? std::strerror(errno) : "nothing written", argv[2]);
    }
    left -= static_cast<unsigned long long>(put);
  }
  if (close(target) != 0) {
    return fail(std::strerror(errno), argv[2]);
  }
  return 0;
}
