// Buffered writing of the target file in large blocks. The target is written
// as binary: the line ends (CR LF) are put in by the writer itself, so the
// file's bytes are the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace rivlok {

struct OutputBuffer {
  std::FILE* file = nullptr;
  char* data = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;
  bool failed = false;        // a write failed; everything after it is dropped
  std::uint64_t flushed = 0;  // the bytes handed to the file so far
};

// The longest text a record writer puts into the buffer in one go.
inline constexpr std::size_t max_direct_write = 1024;

// buffer.size() must be at least 2 * max_direct_write.
OutputBuffer make_output_buffer(std::FILE* file, std::span<char> buffer);

// Writes out what the buffer holds. False once any write has failed.
bool flush_output(OutputBuffer& out);

// Room for at least max_direct_write bytes at data + size.
inline char* reserve_output(OutputBuffer& out) {
  if (out.capacity - out.size < max_direct_write) {
    flush_output(out);
  }
  return out.data + out.size;
}

void put_bytes(OutputBuffer& out, const char* bytes, std::size_t count);
void put_repeated(OutputBuffer& out, char byte, std::uint64_t count);

}  // namespace rivlok
