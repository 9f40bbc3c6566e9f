// Buffered writing of the target file in large blocks. The target is written
// as binary: the line ends (CR LF) are put in by the writer itself, so the
// file's bytes are the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "system/system_error.h"
#include "text/check.h"

namespace rivlok {

struct OutputBuffer {
  std::FILE* file = nullptr;
  char* data = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;
  bool failed = false;        // a write failed; everything after it is dropped
  SystemError error;          // when failed: why the write failed
  std::uint64_t flushed = 0;  // the bytes handed to the file so far
};

// The longest text a record writer puts into the buffer in one go.
inline constexpr std::size_t max_direct_write = 1024;

// buffer.size() must be at least 2 * max_direct_write.
OutputBuffer make_output_buffer(std::FILE* file, std::span<char> buffer);

// Writes out what the buffer holds. False once any write has failed; the
// failed write's reason is kept in out.error then.
bool flush_output(OutputBuffer& out);

// Room for at least max_direct_write bytes at data + size: a writer puts its
// bytes there directly, then hands over where they end to commit_output.
inline char* reserve_output(OutputBuffer& out) {
  if (out.capacity - out.size < max_direct_write) {
    flush_output(out);
  }
  return out.data + out.size;
}

// Takes the bytes a writer put at reserve_output's pointer, up to end, into
// the buffer. They must lie in the room reserve_output gave.
inline void commit_output(OutputBuffer& out, const char* end) {
  const char* const start = out.data + out.size;
  RIVLOK_ASSERT(end >= start && static_cast<std::size_t>(end - start) <= max_direct_write);
  out.size = static_cast<std::size_t>(end - out.data);
}

// The room at data + size, which a writer of more than max_direct_write bytes
// may fill after reserve_output (that much or more), handing over how many
// bytes it put there to commit_output_run.
inline std::size_t output_room(const OutputBuffer& out) { return out.capacity - out.size; }

inline void commit_output_run(OutputBuffer& out, std::size_t count) {
  RIVLOK_ASSERT(count <= out.capacity - out.size);
  out.size += count;
}

void put_bytes(OutputBuffer& out, const char* bytes, std::size_t count);
void put_repeated(OutputBuffer& out, char byte, std::uint64_t count);

}  // namespace rivlok
