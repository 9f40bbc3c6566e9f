#include "text/line_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text/byte_search.h"
#include "text/check.h"

namespace rivlok {

namespace {

constexpr char ctrl_z = '\x1a';
constexpr std::size_t window_size = max_line_piece + 1;

// How far one step of skip_to_piece_starting_with looks ahead: bounds the
// work redone when a long line interrupts the fast path.
constexpr std::size_t skip_step = std::size_t{16} * 1024;

// Line ends are checked in chunks of this size: when every chunk holds a line
// feed, no two line feeds are more than 2 * 1024 - 1 bytes apart, so no line
// is longer than a piece.
constexpr std::size_t short_line_chunk = 1024;

// At a refill fewer bytes than this are left over: refills happen only when
// less than a window is held (see read_line and skip_to_piece_starting_with).
constexpr std::size_t max_carried = window_size - 1;

// Bytes not yet searched for Ctrl-Z are searched at least this many at a
// time, so that reading line by line costs one search per this many bytes.
constexpr std::size_t check_step = std::size_t{16} * 1024;

// Searches the bytes from reader.checked on, up to upto and at least a
// check_step of them where held, for Ctrl-Z: the content ends at the first
// one, and reading stops for good there.
void search_for_ctrl_z(LineReader& reader, std::size_t upto) {
  const std::size_t stop = std::min(reader.end, std::max(upto, reader.checked + check_step));
  const void* const found =
      std::memchr(reader.buffer + reader.checked, ctrl_z, stop - reader.checked);
  if (found != nullptr) {
    reader.end = static_cast<std::size_t>(static_cast<const char*>(found) - reader.buffer);
    reader.exhausted = true;
  }
  reader.checked = std::min(stop, reader.end);
}

// Makes sure that the bytes held before upto are searched for Ctrl-Z. Most
// calls find them searched already.
inline void check_content(LineReader& reader, std::size_t upto) {
  RIVLOK_ASSERT(reader.begin <= reader.checked && reader.checked <= reader.end);
  if (upto > reader.checked) {
    search_for_ctrl_z(reader, upto);
  }
}

// Fills the block through reader.read_block; returns how many bytes it
// holds.
[[gnu::noinline]] std::size_t read_block_by_hook(LineReader& reader, char* block) {
  int error = 0;
  const std::size_t got = reader.read_block(reader.read_context, block, reader.block_size, error);
  RIVLOK_ASSERT(got <= reader.block_size);
  if (got < reader.block_size) {
    reader.exhausted = true;
    reader.failed = error != 0;
    reader.error = error;
  }
  return got;
}

// Copies the bytes not yet delivered to just before the block and fills the
// block from the file. Reading stops for good at the end of the file, at a
// read error or at the first Ctrl-Z byte: the bytes still held are searched
// for one first.
void refill(LineReader& reader) {
  check_content(reader, reader.end);
  if (reader.exhausted) {
    return;
  }
  const std::size_t held = reader.end - reader.begin;
  RIVLOK_ASSERT(held <= max_carried && held <= reader.block_start);
  const std::size_t begin = reader.block_start - held;
  if (held != 0) {
    std::memmove(reader.buffer + begin, reader.buffer + reader.begin, held);
  }
  reader.begin = begin;
  reader.checked = reader.block_start;
  char* const block = reader.buffer + reader.block_start;
  std::size_t got = 0;
  if (reader.read_block == nullptr) [[likely]] {
    errno = 0;
    got = std::fread(block, 1, reader.block_size, reader.file);
    if (got < reader.block_size) {
      reader.exhausted = true;
      reader.failed = std::ferror(reader.file) != 0;
      if (reader.failed) {
        // A C library that sets no errno for it: the reason stays general.
        reader.error = errno != 0 ? errno : EIO;
      }
    }
  } else {
    got = read_block_by_hook(reader, block);
  }
  reader.block_offset = reader.bytes_read;
  reader.bytes_read += got;
  reader.end = reader.block_start + got;
}

std::size_t size_before_nul(const char* piece, std::size_t piece_size) {
  const void* nul = std::memchr(piece, '\0', piece_size);
  return nul == nullptr ? piece_size
                        : static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
}

}  // namespace

Line::Line(const char* piece, std::size_t piece_size)
    : data(piece), size(piece_size), content_size(size_before_nul(piece, piece_size)) {}

const char* read_error_text(const LineReader& reader) {
  RIVLOK_ASSERT(reader.failed && reader.error != 0);
  return std::strerror(reader.error);
}

LineReader make_line_reader(std::FILE* file, std::span<char> buffer) {
  RIVLOK_ASSERT(buffer.size() >= min_reader_capacity);
  LineReader reader;
  reader.file = file;
  reader.buffer = buffer.data();
  reader.block_start = max_carried;
  reader.block_size = buffer.size() - max_carried;
  // Move the block to the next aligned address and shorten it to whole
  // aligned units, where the buffer holds at least one such unit after that.
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::size_t misaligned = (address + max_carried) % reader_block_alignment;
  const std::size_t aligned_start =
      max_carried + (misaligned == 0 ? 0 : reader_block_alignment - misaligned);
  if (buffer.size() >= aligned_start + reader_block_alignment) {
    reader.block_start = aligned_start;
    reader.block_size =
        (buffer.size() - aligned_start) / reader_block_alignment * reader_block_alignment;
  }
  RIVLOK_ASSERT(reader.block_size >= window_size);
  reader.begin = reader.checked = reader.end = reader.block_start;  // nothing held
  return reader;
}

std::uint64_t line_reader_offset(const LineReader& reader) {
  // The bytes before the block (carried over) come right before it in the file.
  RIVLOK_ASSERT(reader.block_offset + reader.begin >= reader.block_start);
  return reader.block_offset + reader.begin - reader.block_start;
}

bool pass_over_held(LineReader& reader, std::uint64_t offset) {
  const std::uint64_t at = line_reader_offset(reader);
  RIVLOK_ASSERT(offset >= at);
  const std::size_t held = reader.end - reader.begin;
  if (offset - at > held) {
    if (!reader.exhausted) {
      return false;
    }
    reader.begin = reader.end;  // the content ends before offset
  } else {
    reader.begin += static_cast<std::size_t>(offset - at);
  }
  reader.checked = std::max(reader.checked, reader.begin);
  return true;
}

void restart_line_reader(LineReader& reader, std::uint64_t file_offset, std::size_t skip) {
  reader.begin = reader.checked = reader.end = reader.block_start;
  reader.exhausted = false;
  reader.failed = false;
  reader.error = 0;
  reader.bytes_read = file_offset;
  reader.block_offset = file_offset;
  if (skip != 0) {
    refill(reader);
    static_cast<void>(pass_over_held(reader, file_offset + skip));
  }
}

bool read_line(LineReader& reader, Line& line) {
  // Where a window is searched already, it is also held: one test.
  if (reader.checked - reader.begin < window_size) {
    if (reader.end - reader.begin < window_size && !reader.exhausted) {
      refill(reader);
    }
    check_content(reader, reader.begin + window_size);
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

void unread_line(LineReader& reader, Line line) {
  const auto start = static_cast<std::size_t>(line.data - reader.buffer);
  const std::size_t consumed = reader.begin - start;
  // The piece lies in the buffer and was the last one delivered: either as
  // it was, or one byte shorter where read_line dropped the CR of a CR LF
  // pair by moving the line feed into its place.
  RIVLOK_ASSERT(line.data >= reader.buffer && start <= reader.begin);
  RIVLOK_ASSERT(consumed == line.size || (consumed == line.size + 1 && line.size != 0 &&
                                          reader.buffer[start + line.size] == '\n'));
  if (consumed == line.size + 1) {
    reader.buffer[start + line.size - 1] = '\r';
  }
  reader.begin = start;
}

namespace {

// The first position in [first, last) that holds a Ctrl-Z or starts a line
// (it follows a line feed) with one of the bytes of starts; last if there is
// none. One search finds both kinds of byte.
const char* find_line_start_or_stop(const char* first, const char* last, std::string_view starts) {
  std::array<char, max_search_bytes> set{ctrl_z};
  RIVLOK_ASSERT(starts.size() < set.size());
  std::copy(starts.begin(), starts.end(), set.begin() + 1);
  const std::string_view bytes(set.data(), starts.size() + 1);
  for (const char* hit = find_any_of(first, last, bytes); hit != last;
       hit = find_any_of(hit + 1, last, bytes)) {
    if (*hit == ctrl_z || (hit != first && hit[-1] == '\n')) {
      return hit;
    }
  }
  return last;
}

// The position after the last line feed in [first, last), looking back at
// most one window; first if there is none there.
const char* after_last_line_feed(const char* first, const char* last) {
  const char* const stop =
      last - std::min<std::size_t>(static_cast<std::size_t>(last - first), window_size);
  for (const char* p = last; p > stop; --p) {
    if (p[-1] == '\n') {
      return p;
    }
  }
  return first;
}

// first is a piece start and limit a line start after it. Returns the
// furthest line start up to limit before which every line is short enough to
// be one piece (so every line start there is a piece start).
const char* end_of_short_lines(const char* first, const char* limit) {
  for (const char* chunk = first; chunk < limit; chunk += short_line_chunk) {
    const std::size_t size = std::min(short_line_chunk, static_cast<std::size_t>(limit - chunk));
    if (std::memchr(chunk, '\n', size) == nullptr) {
      // The previous chunk held a line feed: stop after the last one.
      return after_last_line_feed(first, chunk);
    }
  }
  return limit;
}

}  // namespace

bool skip_to_piece_starting_with(LineReader& reader, std::string_view starts) {
  for (;;) {
    if (reader.end - reader.begin < window_size && !reader.exhausted) {
      refill(reader);
    }
    if (reader.begin == reader.end) {
      return false;
    }
    const char* const first = reader.buffer + reader.begin;
    if (reader.checked != reader.begin && starts.find(*first) != std::string_view::npos) {
      return true;
    }
    const char* last = first + std::min(reader.end - reader.begin, skip_step);
    const char* limit = find_line_start_or_stop(first, last, starts);
    if (limit != last && *limit == ctrl_z) {
      // The content ends here; nothing after it is read.
      reader.end = static_cast<std::size_t>(limit - reader.buffer);
      reader.exhausted = true;
      last = limit;
    }
    // Every byte before limit is searched now.
    reader.checked = std::max(reader.checked, static_cast<std::size_t>(limit - reader.buffer));
    if (reader.begin == reader.end) {
      return false;
    }
    if (starts.find(*first) != std::string_view::npos) {
      return true;
    }
    const bool to_the_end = last == reader.buffer + reader.end && reader.exhausted;
    if (limit == last && !to_the_end) {
      limit = after_last_line_feed(first, last);
    }
    const char* const safe = end_of_short_lines(first, limit);
    if (safe != first) {
      reader.begin = static_cast<std::size_t>(safe - reader.buffer);
      continue;
    }
    // A long line (or the content's last line) right here: one piece the
    // plain way.
    Line piece;
    read_line(reader, piece);
  }
}

std::span<const char> peek_bytes(LineReader& reader, std::size_t count) {
  RIVLOK_ASSERT(count <= window_size);          // a refill brings at least a window
  if (reader.checked - reader.begin < count) {  // as in read_line
    if (reader.end - reader.begin < count && !reader.exhausted) {
      refill(reader);
    }
    check_content(reader, reader.begin + count);
  }
  return {reader.buffer + reader.begin, reader.checked - reader.begin};
}

void skip_line(LineReader& reader, std::size_t count) {
  RIVLOK_ASSERT(count >= 1 && count <= max_line_piece && count <= reader.checked - reader.begin);
  RIVLOK_ASSERT(reader.buffer[reader.begin + count - 1] == '\n');
  RIVLOK_ASSERT(std::memchr(reader.buffer + reader.begin, '\n', count - 1) == nullptr);
  RIVLOK_ASSERT(std::memchr(reader.buffer + reader.begin, '\0', count) == nullptr);
  reader.begin += count;
}

void skip_lines(LineReader& reader, std::size_t count) {
  RIVLOK_ASSERT(count >= 1 && count <= reader.checked - reader.begin);
  RIVLOK_ASSERT(reader.buffer[reader.begin + count - 1] == '\n');
  RIVLOK_ASSERT(std::memchr(reader.buffer + reader.begin, '\0', count) == nullptr);
  reader.begin += count;
}

std::span<const char> peek_unsearched_bytes(LineReader& reader, std::size_t count) {
  RIVLOK_ASSERT(count <= window_size);  // a refill brings at least a window
  if (reader.end - reader.begin < count && !reader.exhausted) {
    refill(reader);  // which searches the few bytes carried over first
  }
  return {reader.buffer + reader.begin, reader.end - reader.begin};
}

void skip_lines_free_of_ctrl_z(LineReader& reader, std::size_t count) {
  RIVLOK_ASSERT(count >= 1 && count <= reader.end - reader.begin);
  RIVLOK_ASSERT(reader.buffer[reader.begin + count - 1] == '\n');
  RIVLOK_ASSERT(std::memchr(reader.buffer + reader.begin, '\0', count) == nullptr);
  RIVLOK_ASSERT(std::memchr(reader.buffer + reader.begin, ctrl_z, count) == nullptr);
  reader.begin += count;
  reader.checked = std::max(reader.checked, reader.begin);
}

bool line_begins_with(Line line, const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char have = i < line.content_size ? line.data[i] : '\0';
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
