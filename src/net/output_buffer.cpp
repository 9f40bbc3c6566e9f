/*
 * Gathers the target's bytes in a block the caller owns and hands them to the file when it fills
 * up or on flush_output. The first failed write sticks, and the last bytes need a final
 * flush_output.
 */
#include "net/output_buffer.h"

#include <algorithm>
#include <cstring>

#include "text/check.h"

namespace rivlok {

OutputBuffer make_output_buffer(std::FILE* file, std::span<char> buffer) {
  RIVLOK_ASSERT(buffer.size() >= 2 * max_direct_write);
  OutputBuffer out;
  out.file = file;
  out.data = buffer.data();
  out.capacity = buffer.size();
  return out;
}

bool flush_output(OutputBuffer& out) {
  if (out.size != 0 && !out.failed) {
    out.failed = std::fwrite(out.data, 1, out.size, out.file) != out.size;
    if (out.failed) {
      out.error = SystemError::from_write();  // now: whatever runs next may change errno
    }
    out.flushed += out.size;
  }
  // Emptied after a failure too, so writers still find room and the loops below end.
  out.size = 0;
  return !out.failed;
}

void put_bytes(OutputBuffer& out, const char* bytes, std::size_t count) {
  if (out.failed) {
    return;
  }
  while (count != 0) {
    if (out.size == out.capacity) {
      flush_output(out);
    }
    // Never 0: a full buffer was just emptied. With capacity 2048, size 2000 and count 100: 48
    // bytes, a flush, then 52.
    const std::size_t step = std::min(count, out.capacity - out.size);
    std::memcpy(out.data + out.size, bytes, step);
    out.size += step;
    bytes += step;
    count -= step;
  }
}

void put_repeated(OutputBuffer& out, char byte, std::uint64_t count) {
  if (out.failed) {
    return;
  }
  while (count != 0) {
    if (out.size == out.capacity) {
      flush_output(out);
    }
    // Compared in 64 bits, so the narrowed result always fits the room.
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, out.capacity - out.size));
    std::memset(out.data + out.size, byte, step);
    out.size += step;
    count -= step;
  }
}

}  // namespace rivlok
