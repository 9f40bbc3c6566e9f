#include "text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace rivlok {

namespace {

constexpr char ctrl_z = '\x1a';

// Moves the unread bytes to the front and fills the rest of the buffer from
// the file. Reading stops for good at the end of the file, at a read error or
// at the first Ctrl-Z byte.
void refill(LineReader& reader) {
  const std::size_t held = reader.end - reader.begin;
  if (reader.begin != 0 && held != 0) {
    std::memmove(reader.buffer, reader.buffer + reader.begin, held);
  }
  reader.begin = 0;
  reader.end = held;
  const std::size_t wanted = reader.capacity - held;
  const std::size_t got = std::fread(reader.buffer + held, 1, wanted, reader.file);
  if (got < wanted) {
    reader.exhausted = true;
    reader.failed = std::ferror(reader.file) != 0;
  }
  if (got != 0) {
    const void* stop = std::memchr(reader.buffer + held, ctrl_z, got);
    if (stop != nullptr) {
      reader.end = static_cast<std::size_t>(static_cast<const char*>(stop) - reader.buffer);
      reader.exhausted = true;
    } else {
      reader.end = held + got;
    }
  }
}

}  // namespace

LineReader make_line_reader(std::FILE* file, std::span<char> buffer) {
  LineReader reader;
  reader.file = file;
  reader.buffer = buffer.data();
  reader.capacity = buffer.size();
  return reader;
}

bool read_line(LineReader& reader, Line& line) {
  constexpr std::size_t window_size = max_line_piece + 1;
  if (reader.end - reader.begin < window_size && !reader.exhausted) {
    refill(reader);
  }
  const std::size_t held = reader.end - reader.begin;
  if (held == 0) {
    return false;
  }
  char* const start = reader.buffer + reader.begin;
  // A piece holds at most 2047 characters after the CR LF translation, so a
  // line feed that ends it lies within the next 2048 bytes.
  const std::size_t window = std::min(held, window_size);
  auto* line_feed = static_cast<char*>(std::memchr(start, '\n', window));
  if (line_feed != nullptr) {
    const auto raw = static_cast<std::size_t>(line_feed - start) + 1;
    if (raw >= 2 && line_feed[-1] == '\r') {
      // Drop the CR: the line feed moves into its place, so the piece stays
      // one contiguous view of raw - 1 characters.
      line_feed[-1] = '\n';
      line = Line{start, raw - 1};
      reader.begin += raw;
      return true;
    }
    if (raw <= max_line_piece) {
      line = Line{start, raw};
      reader.begin += raw;
      return true;
    }
    // 2047 characters and then the line feed: the line feed is the next piece.
  }
  const std::size_t size = std::min(held, max_line_piece);
  line = Line{start, size};
  reader.begin += size;
  return true;
}

std::size_t content_size(Line line) {
  const void* nul = std::memchr(line.data, '\0', line.size);
  return nul == nullptr ? line.size
                        : static_cast<std::size_t>(static_cast<const char*>(nul) - line.data);
}

bool line_begins_with(Line line, const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char have = i < line.size ? line.data[i] : '\0';
    if (have != text[i]) {
      return false;
    }
    if (have == '\0') {
      return true;
    }
  }
  return true;
}

}  // namespace rivlok
