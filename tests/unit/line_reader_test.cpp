#include "text/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "temp_source.h"

namespace rivlok {
namespace {

using testing::TempSource;

std::vector<std::string> read_pieces(std::string_view bytes, std::span<char> buffer) {
  TempSource source(bytes);
  LineReader reader = make_line_reader(source.get(), buffer);
  std::vector<std::string> pieces;
  Line line;
  while (read_line(reader, line)) {
    pieces.emplace_back(line.data, line.size);
  }
  EXPECT_FALSE(reader.failed);
  return pieces;
}

std::vector<std::string> read_pieces(std::string_view bytes, std::size_t capacity) {
  std::vector<char> block(capacity);
  return read_pieces(bytes, block);
}

// The text-mode rules applied the plain way, one character at a time: first
// translate the whole stream, then cut it into pieces.
std::vector<std::string> reference_pieces(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    const bool cr_before_lf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (!cr_before_lf) {
      text += bytes[i];
    }
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : text) {
    piece += c;
    if (c == '\n' || piece.size() == max_line_piece) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) {
    pieces.push_back(piece);
  }
  return pieces;
}

struct PieceCase {
  const char* name;
  std::string input;
  std::vector<std::string> pieces;
};

std::string xs(std::size_t n) { return std::string(n, 'x'); }

// Up to 60 lines of characters from alphabet, mostly short, one in eight
// longer than a piece, each ending in CR LF or LF; one time in ctrl_z_odds a
// Ctrl-Z somewhere.
std::string random_file(std::mt19937& random, const std::string& alphabet,
                        std::uint32_t ctrl_z_odds) {
  std::string input;
  const std::size_t lines = random() % 60;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t length = random() % 8 == 0 ? 1800 + random() % 600 : random() % 90;
    for (std::size_t j = 0; j < length; ++j) {
      input += alphabet[random() % alphabet.size()];
    }
    input += random() % 2 == 0 ? "\r\n" : "\n";
  }
  if (random() % ctrl_z_odds == 0) {
    input.insert(random() % (input.size() + 1), 1, '\x1a');
  }
  return input;
}

TEST(LineReader, TextModeRules) {
  const std::vector<PieceCase> cases = {
      {"empty file", "", {}},
      {"LF lines", "a\nb\n", {"a\n", "b\n"}},
      {"CR LF lines, last without end", "a\r\nb", {"a\n", "b"}},
      {"only the CR before LF goes", "a\r\r\nb\r", {"a\r\n", "b\r"}},
      {"a lone CR is a character", "a\rb\n", {"a\rb\n"}},
      {"Ctrl-Z ends the content",
       std::string("ab\x1a"
                   "cd\n"),
       {"ab"}},
      {"Ctrl-Z alone", "\x1a", {}},
      {"Ctrl-Z between CR and LF", std::string("a\r\x1a\n"), {"a\r"}},
      {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
      {"2046 characters and LF: one piece", xs(2046) + "\n", {xs(2046) + "\n"}},
      {"2046 characters and CR LF: one piece", xs(2046) + "\r\n", {xs(2046) + "\n"}},
      {"2047 characters and LF: LF alone next", xs(2047) + "\n", {xs(2047), "\n"}},
      {"2047 characters and CR LF", xs(2047) + "\r\n", {xs(2047), "\n"}},
      {"2048 characters and CR LF", xs(2048) + "\r\n", {xs(2047), "x\n"}},
      {"long line without end", xs(5000), {xs(2047), xs(2047), xs(906)}},
      {"NUL stays in the piece", std::string("ab\0cd\n", 6), {std::string("ab\0cd\n", 6)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_pieces(c.input, min_reader_capacity), c.pieces) << c.name;
    EXPECT_EQ(reference_pieces(c.input), c.pieces) << c.name << " (reference)";
  }
}

// Random files of short and long lines, CR LF, lone CRs and the odd Ctrl-Z,
// read through buffers of several sizes so that lines straddle refills.
// A read error ends the reading like the end of the file, and keeps the
// system's reason: a stream open for writing only, and a folder (which
// opens, and fails at the first read). The C library on Windows reads
// nothing from either without a failure, so there is none to provoke there.
TEST(LineReader, ReadErrorKeepsTheSystemsReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "no read error to provoke with this C library";
#else
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "rivlok_line_reader_write_only.tra";
  std::FILE* const write_only = std::fopen(path.c_str(), "wb");
  ASSERT_NE(write_only, nullptr);
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(write_only, buffer);
  Line line;
  EXPECT_FALSE(read_line(reader, line));
  EXPECT_TRUE(reader.failed);
  EXPECT_EQ(reader.error, EBADF);
  EXPECT_STREQ(read_error_text(reader), std::strerror(EBADF));
  static_cast<void>(std::fclose(write_only));
  std::filesystem::remove(path);

  std::FILE* const folder = std::fopen(std::filesystem::temp_directory_path().c_str(), "rb");
  ASSERT_NE(folder, nullptr);
  reader = make_line_reader(folder, buffer);
  EXPECT_FALSE(read_line(reader, line));
  EXPECT_TRUE(reader.failed);
  EXPECT_EQ(reader.error, EISDIR);
  EXPECT_STREQ(read_error_text(reader), std::strerror(EISDIR));
  static_cast<void>(std::fclose(folder));
#endif
}

// At the end of the file nothing failed.
TEST(LineReader, EndOfFileIsNoError) {
  TempSource source("one line\n");
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(source.get(), buffer);
  Line line;
  EXPECT_TRUE(read_line(reader, line));
  EXPECT_FALSE(read_line(reader, line));
  EXPECT_FALSE(reader.failed);
  EXPECT_EQ(reader.error, 0);
}

TEST(LineReader, MatchesReferenceOnRandomFiles) {
  std::mt19937 random(20261216);
  const std::string alphabet = "abc 019.-\r\r\n\n\n\n";
  for (int round = 0; round < 300; ++round) {
    const std::string input = random_file(random, alphabet, 10);
    const auto expected = reference_pieces(input);
    for (const std::size_t capacity :
         {min_reader_capacity, min_reader_capacity + 1, std::size_t{65536}}) {
      ASSERT_EQ(read_pieces(input, capacity), expected)
          << "round " << round << ", capacity " << capacity;
    }
  }
}

// Blocks read through a read_block function, with no stream: the same
// pieces as through fread. The function is asked for whole blocks and gives
// what it has; where it fails after some bytes, the reading ends after them
// with its reason, and where it gives fewer bytes without one, at the end.
struct HookInput {
  std::string_view bytes;
  std::size_t at = 0;
  std::size_t fail_at = SIZE_MAX;  // fails once this many bytes are given
  std::size_t calls = 0;
};

std::size_t read_hook_input(void* context, char* into, std::size_t size, int& error) {
  auto& input = *static_cast<HookInput*>(context);
  ++input.calls;
  const std::size_t stop = std::min(input.bytes.size(), input.fail_at);
  const std::size_t got = std::min(size, stop - input.at);
  std::memcpy(into, input.bytes.data() + input.at, got);
  input.at += got;
  if (got < size && input.at == input.fail_at) {
    error = EIO;
  }
  return got;
}

TEST(LineReader, ReadsThroughAReadBlockFunction) {
  std::mt19937 random(20261218);
  const std::string alphabet = "abc 019.-\r\r\n\n\n\n";
  for (int round = 0; round < 100; ++round) {
    // No Ctrl-Z: every byte up to a failure is read.
    std::string input = random_file(random, alphabet, 10);
    std::replace(input.begin(), input.end(), '\x1a', 'z');
    for (const std::size_t capacity : {min_reader_capacity, std::size_t{65536}}) {
      for (const bool fails : {false, true}) {
        HookInput hook{input};
        if (fails) {
          hook.fail_at = input.size() / 2;
        }
        std::vector<char> buffer(capacity);
        LineReader reader = make_line_reader(nullptr, buffer);
        reader.read_block = read_hook_input;
        reader.read_context = &hook;
        std::string read;
        Line line;
        while (read_line(reader, line)) {
          read.append(line.data, line.size);
        }
        const std::string_view given(input.data(), std::min(input.size(), hook.fail_at));
        std::string expected;
        for (const std::string& piece : reference_pieces(given)) {
          expected += piece;
        }
        ASSERT_EQ(read, expected) << "round " << round << ", capacity " << capacity;
        EXPECT_EQ(reader.failed, fails) << "round " << round;
        EXPECT_EQ(reader.error, fails ? EIO : 0) << "round " << round;
        EXPECT_EQ(reader.bytes_read, given.size()) << "round " << round;
      }
    }
  }
}

// The reader lays out its block inside whatever buffer it is given, so the
// buffer's address matters: it decides where the block starts and whether it
// can start at a page boundary. Buffers of the smallest size and a little
// more, at addresses around every switch of that layout and a spread of
// others, with lines of every length around a piece, CR LF pairs split at
// block ends, and runs of empty lines, which make the longest possible tails
// carried over from one block to the next.
TEST(LineReader, AnyBufferAddress) {
  std::string input;
  for (std::size_t length = 2044; length < 2050; ++length) {
    input += xs(length) + (length % 2 == 0 ? "\r\n" : "\n");
    input += std::string(length % 5, 'y') + "\r\n";
  }
  input += std::string(4500, '\n') + xs(3000) + "\n";
  for (int i = 0; i < 3000; ++i) {
    input += "\r\n";
  }
  const auto expected = reference_pieces(input);
  constexpr std::size_t page = 4096;
  std::vector<char> storage(min_reader_capacity + 2 * page);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
  for (std::size_t offset = 0; offset < page; ++offset) {
    const std::size_t in_page = (address + offset) % page;
    const bool near_a_switch = in_page <= 2 || in_page >= page - 2 ||
                               (in_page >= max_line_piece - 1 && in_page <= max_line_piece + 3);
    if (!near_a_switch && in_page % 257 != 0) {
      continue;
    }
    for (const std::size_t size : {min_reader_capacity, min_reader_capacity + page + 1}) {
      ASSERT_EQ(read_pieces(input, std::span<char>(storage.data() + offset, size)), expected)
          << "address " << in_page << " in a page, size " << size;
    }
  }
}

// Large buffers: every read fills whole pages starting at a page boundary,
// whatever the buffer's own address.
TEST(LineReader, ReadsWholePagesToPageBoundaries) {
  constexpr std::size_t page = 4096;
  constexpr std::size_t size = 16 * page;
  std::vector<char> storage(size + page);
  for (const std::size_t offset : {0U, 1U, 2047U, 2048U, 2049U, 4095U}) {
    const LineReader reader = make_line_reader(nullptr, {storage.data() + offset, size});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reader.buffer + reader.block_start) % page, 0U)
        << offset;
    EXPECT_EQ(reader.block_size % page, 0U) << offset;
    EXPECT_GE(reader.block_size, size - 2 * page) << offset;
  }
}

// The pieces that skipping to pieces starting with one of starts delivers,
// and what reading every piece and keeping those gives.
std::vector<std::string> skipped_to(const std::string& input, std::string_view starts,
                                    std::span<char> buffer) {
  TempSource source(input);
  LineReader reader = make_line_reader(source.get(), buffer);
  std::vector<std::string> got;
  Line line;
  while (skip_to_piece_starting_with(reader, starts) && read_line(reader, line)) {
    got.emplace_back(line.data, line.size);
  }
  return got;
}

std::vector<std::string> skipped_to(const std::string& input, std::string_view starts,
                                    std::size_t capacity) {
  std::vector<char> block(capacity);
  return skipped_to(input, starts, block);
}

std::vector<std::string> pieces_starting_with(const std::string& input, std::string_view starts) {
  std::vector<std::string> expected;
  for (const auto& piece : reference_pieces(input)) {
    if (starts.find(piece[0]) != std::string::npos) {
      expected.push_back(piece);
    }
  }
  return expected;
}

// Skipping to the next piece that starts with one of a few bytes must stop
// exactly where reading piece by piece would: also at pieces that begin
// inside a long line, and across refills.
TEST(LineReader, SkipStopsWhereReadingPieceByPieceWould) {
  std::mt19937 random(1612);
  const std::string alphabet = "DZPDZE\r\n\n\n";
  const std::string starts = "DZ";
  for (int round = 0; round < 400; ++round) {
    std::string input;
    const std::size_t lines = random() % 80;
    for (std::size_t i = 0; i < lines; ++i) {
      const auto kind = random() % 10;
      const std::size_t length = kind == 0 ? 2000 + random() % 4200 : random() % 100;
      for (std::size_t j = 0; j < length; ++j) {
        // Mostly blanks and digits, as in record lines; the start bytes rare;
        // line ends only inside the short lines.
        const char odd = alphabet[random() % (kind == 0 ? 6 : alphabet.size())];
        input += random() % 16 == 0 ? odd : "0123456789 "[random() % 11];
      }
      input += random() % 2 == 0 ? "\r\n" : "\n";
    }
    if (random() % 8 == 0) {
      input.insert(random() % (input.size() + 1), 1, '\x1a');
    }
    const auto expected = pieces_starting_with(input, starts);
    for (const std::size_t capacity : {min_reader_capacity, std::size_t{20000}}) {
      ASSERT_EQ(skipped_to(input, starts, capacity), expected)
          << "round " << round << ", capacity " << capacity;
    }
  }
}

// The same at the bounds of the skipping's checks, which random files seldom
// meet: a start byte that begins a piece only because its line is cut at
// 2047 characters, with the line end 2049 or 2052 bytes after the previous
// one; in the third, those two line ends lie at the edges of the 1 KiB chunks
// in which the check looks for line ends, so that chunks one byte longer
// would each hold one and pass over the line.
TEST(LineReader, SkipAtTheBoundsOfItsChecks) {
  const std::vector<std::string> inputs = {
      "x\n" + xs(2047) + "ZEIT\n" + "y\n",
      "x\n" + xs(2047) + "Z\n" + "y\n",
      "x\n" + xs(1023) + "\n" + xs(2047) + "Z\n" + "y\n",
  };
  for (const std::string& input : inputs) {
    for (const std::size_t capacity : {min_reader_capacity, std::size_t{64} * 1024}) {
      EXPECT_EQ(skipped_to(input, "DZ", capacity), pieces_starting_with(input, "DZ"))
          << input.size() << " bytes, capacity " << capacity;
    }
  }
}

TEST(LineReader, ReadAtTheEndLeavesTheLineAsItWas) {
  TempSource source("one\ntwo\n");
  std::vector<char> block(min_reader_capacity);
  LineReader reader = make_line_reader(source.get(), block);
  Line line;
  ASSERT_TRUE(read_line(reader, line));
  ASSERT_TRUE(read_line(reader, line));
  const Line last = line;
  EXPECT_FALSE(read_line(reader, line));
  EXPECT_FALSE(read_line(reader, line));
  EXPECT_EQ(line.data, last.data);
  EXPECT_EQ(std::string(line.data, line.size), "two\n");
}

TEST(LineReader, ContentEndsAtNul) {
  const std::string bytes("PO\0TE\n", 6);
  const Line line{bytes.data(), bytes.size()};
  EXPECT_EQ(content_size(line), 2U);
  EXPECT_EQ(content_size(Line{"POTE\n", 5}), 5U);
}

// line_begins_with must agree with strncmp on the line's content as a C
// string, including where either side ends before the count.
TEST(LineReader, BeginsWithComparesAsStrncmp) {
  struct Case {
    std::string line;
    const char* text;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"POTE\n", "POTE", 4},
      {"POTENTIAL\n", "POTE", 4},
      {"POT\n", "POTE", 4},
      {"POTE\n", "POTENTIAL", 4},
      {"PO\n", "PO", 4},
      {"PO", "PO", 4},
      {std::string("PO\0X\n", 5), "PO", 4},
      {"pote\n", "POTE", 4},
      {"01.01.2000\n", "01.01.2000", 10},
      {"01.01.2000x\n", "01.01.2000", 10},
      {"01.01.2000\n", "01.01.2000x", 10},
      {" 01.01.2000\n", "01.01.2000", 10},
      {"1.1.2000\n", "1.1.2000", 10},
      {"1.1.2000", "1.1.2000", 10},
      {"", "", 4},
      {"", "DATUM", 5},
      {"DATUM\n", "DATUM", 5},
      {"DATU", "DATUM", 5},
      {"anything", "", 4},
      {std::string("\0", 1), "", 4},
  };
  for (const auto& c : cases) {
    const std::string c_string = c.line;  // the content, NUL-terminated
    const bool expected = std::strncmp(c_string.c_str(), c.text, c.count) == 0;
    EXPECT_EQ(line_begins_with(Line{c.line.data(), c.line.size()}, c.text, c.count), expected)
        << '"' << c.line << "\" vs \"" << c.text << "\" count " << c.count;
  }
}

// Every piece, put back once and read again, comes back byte for byte and
// the pieces after it are unchanged: CR LF pairs, pieces of 2047 characters,
// NUL bytes, a last line without its end.
TEST(LineReader, UnreadLineGivesThePieceBack) {
  const std::vector<std::string> inputs = {
      "a\r\nb\nc",
      "\r\n\r\n\n",
      xs(2047) + "\r\n" + xs(3000) + "\r\nend",
      std::string("a\0b\r\n\0\r\n", 8),
      "x\r\r\n\r",
      xs(5000) + "\n",
  };
  for (const std::string& input : inputs) {
    for (const std::size_t capacity : {min_reader_capacity, std::size_t{64} * 1024}) {
      TempSource source(input);
      std::vector<char> block(capacity);
      LineReader reader = make_line_reader(source.get(), block);
      std::vector<std::string> pieces;
      Line line;
      while (read_line(reader, line)) {
        const std::string first(line.data, line.size);
        unread_line(reader, line);
        ASSERT_TRUE(read_line(reader, line));
        EXPECT_EQ(std::string(line.data, line.size), first);
        pieces.push_back(first);
      }
      EXPECT_EQ(pieces, reference_pieces(input)) << input.substr(0, 20);
    }
  }
}

// The pieces that reading with a look ahead delivers: where peek_bytes shows
// a whole line that read_line would deliver as one piece, skip_line passes
// over it; everything else is read piece by piece. Every view must stop
// before the first Ctrl-Z and show as much as was asked for unless the
// content ends sooner.
std::vector<std::string> peeked_pieces(const std::string& input, std::size_t capacity) {
  const std::size_t content = std::min(input.find('\x1a'), input.size());
  TempSource source(input);
  std::vector<char> block(capacity);
  LineReader reader = make_line_reader(source.get(), block);
  std::vector<std::string> pieces;
  std::size_t delivered = 0;  // bytes of the input passed over so far
  for (;;) {
    const std::span<const char> ahead = peek_bytes(reader, max_line_piece + 1);
    const std::string_view view(ahead.data(), ahead.size());
    EXPECT_EQ(view.find('\x1a'), std::string_view::npos);
    EXPECT_GE(view.size(), std::min(max_line_piece + 1, content - delivered));
    const std::size_t line_feed = view.find('\n');
    // (no line feed in view: npos, which is not below max_line_piece)
    if (line_feed < max_line_piece &&
        view.substr(0, line_feed).find('\0') == std::string_view::npos) {
      const bool crlf = line_feed != 0 && view[line_feed - 1] == '\r';
      std::string piece(view.substr(0, line_feed + 1));
      if (crlf) {
        piece.erase(line_feed - 1, 1);
      }
      pieces.push_back(piece);
      skip_line(reader, line_feed + 1);
      delivered += line_feed + 1;
      continue;
    }
    Line line;
    if (!read_line(reader, line)) {
      break;
    }
    pieces.emplace_back(line.data, line.size);
    const bool crlf_dropped = line.size != 0 && line.data[line.size - 1] == '\n' &&
                              delivered + line.size < content &&
                              input[delivered + line.size - 1] == '\r';
    delivered += line.size + (crlf_dropped ? 1 : 0);
  }
  EXPECT_FALSE(reader.failed);
  return pieces;
}

// A Ctrl-Z is found as far as the bytes are looked at, whichever way they
// are read: line by line, with a look ahead, or skipping (which searches for
// it together with the start bytes, 16 KiB at a time). Ctrl-Z at and around
// the ends of the blocks and of those stretches, and in the tails carried
// over from one block to the next.
TEST(LineReader, CtrlZEndsTheContentWhereverItIs) {
  std::string lines;
  for (int i = 0; lines.size() < 70000; ++i) {
    lines += i % 9 == 0 ? "ZEIT\r\n" : std::string(static_cast<std::size_t>(i % 83), '7') + "\n";
  }
  constexpr std::size_t capacity = std::size_t{20} * 1024;
  std::vector<std::size_t> positions = {0, 1, 2, 69999};
  for (const std::size_t edge : {std::size_t{16384}, std::size_t{32768}, std::size_t{49152},
                                 std::size_t{12288}, std::size_t{24576}, std::size_t{36864}}) {
    for (std::size_t at = edge - 3; at <= edge + 3; ++at) {
      positions.push_back(at);
    }
  }
  for (std::size_t at = 0; at < lines.size(); at += 997) {
    positions.push_back(at);
  }
  for (const std::size_t at : positions) {
    std::string input = lines;
    input[at] = '\x1a';
    const auto expected = reference_pieces(input);
    for (const std::size_t size : {capacity, std::size_t{128} * 1024}) {
      ASSERT_EQ(read_pieces(input, size), expected) << "Ctrl-Z at " << at << ", capacity " << size;
      ASSERT_EQ(peeked_pieces(input, size), expected)
          << "Ctrl-Z at " << at << ", capacity " << size;
      ASSERT_EQ(skipped_to(input, "DZ", size), pieces_starting_with(input, "DZ"))
          << "Ctrl-Z at " << at << ", capacity " << size;
    }
  }
}

// Skipping searches at most 16 KiB at a time; where such a stretch ends a
// few bytes before the block does (here: blocks of exactly 16 KiB after a
// tail carried over), the bytes after it are searched for Ctrl-Z before the
// next block is read. Ctrl-Z in every one of the last bytes of some blocks.
TEST(LineReader, CtrlZInTheLastBytesOfABlock) {
  std::string lines;
  for (int i = 0; lines.size() < 70000; ++i) {
    lines += std::string(static_cast<std::size_t>(i % 90), '3') + (i % 2 == 0 ? "\n" : "\r\n");
  }
  constexpr std::size_t page = 4096;
  constexpr std::size_t block_size = 4 * page;
  std::vector<char> storage(2 * page + block_size);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
  const std::span<char> buffer(storage.data() + (page - address % page), page + block_size);
  ASSERT_EQ(make_line_reader(nullptr, buffer).block_size, block_size);
  for (std::size_t end = block_size; end < 4 * block_size; end += block_size) {
    for (std::size_t at = end - 120; at < end + 2; ++at) {
      std::string input = lines;
      input[at] = '\x1a';
      ASSERT_EQ(skipped_to(input, "DZ", buffer), pieces_starting_with(input, "DZ"))
          << "Ctrl-Z at " << at;
    }
  }
}

// Reading stops for good at the first Ctrl-Z: the block that holds it is the
// last one read, however the bytes before it were passed over.
TEST(LineReader, NoReadAfterTheBlockWithCtrlZ) {
  std::string input;
  for (int i = 0; input.size() < 200000; ++i) {
    input += std::string(static_cast<std::size_t>(i % 70), '5') + "\r\n";
  }
  constexpr std::size_t page = 4096;
  constexpr std::size_t block_size = 3 * page;
  std::vector<char> storage(2 * page + block_size);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
  const std::span<char> buffer(storage.data() + (page - address % page), page + block_size);
  for (const std::size_t at : {std::size_t{5}, block_size - 1, block_size, block_size + 1,
                               3 * block_size - 2, 7 * block_size + 100}) {
    std::string with_stop = input;
    with_stop[at] = '\x1a';
    const auto blocks_read = static_cast<long>(at / block_size + 1);
    for (int way = 0; way < 4; ++way) {
      TempSource source(with_stop);
      LineReader reader = make_line_reader(source.get(), buffer);
      ASSERT_EQ(reader.block_size, block_size);
      Line line;
      if (way == 0) {
        while (read_line(reader, line)) {
        }
      } else if (way == 1) {
        while (skip_to_piece_starting_with(reader, "DZ") && read_line(reader, line)) {
        }
      } else if (way == 2) {
        while (peek_bytes(reader, 100).size() > 3) {
          if (!read_line(reader, line)) {
            break;
          }
        }
      } else {
        // As a reader that checks its lines itself: a line of digits and
        // its line end is passed over unsearched, anything else read.
        for (;;) {
          const std::span<const char> ahead = peek_unsearched_bytes(reader, 100);
          const std::string_view view(ahead.data(), ahead.size());
          const std::size_t line_end = view.find_first_not_of("5\r");
          if (line_end != std::string_view::npos && view[line_end] == '\n') {
            skip_lines_free_of_ctrl_z(reader, line_end + 1);
          } else if (!read_line(reader, line)) {
            break;
          }
        }
      }
      EXPECT_EQ(std::ftell(source.get()), blocks_read * static_cast<long>(block_size))
          << "Ctrl-Z at " << at << ", way " << way;
    }
  }
}

// Random files read with a look ahead match reading piece by piece: lines
// of every length, CR LF, NUL bytes and the odd Ctrl-Z.
TEST(LineReader, PeekAndSkipLineMatchReadingPieceByPiece) {
  std::mt19937 random(16122026);
  const std::string alphabet = std::string("ab 09.\r\r\n\n\n") + '\0';
  for (int round = 0; round < 200; ++round) {
    const std::string input = random_file(random, alphabet, 4);
    for (const std::size_t capacity : {min_reader_capacity, std::size_t{65536}}) {
      ASSERT_EQ(peeked_pieces(input, capacity), reference_pieces(input))
          << "round " << round << ", capacity " << capacity;
    }
  }
}

// Going on at the offset where a piece began, as an earlier pass over the
// same file saw it, gives what reading on would have given: from the bytes
// held (pass_over_held) or from the file positioned at that offset's page
// (restart_line_reader). Random files with long lines, CR LF pairs, NUL
// bytes and the odd Ctrl-Z, read through the smallest buffer (many refills)
// and a large one; pages of 4096 bytes, as the reader aligns to.
TEST(LineReader, GoingOnAtAPiecesOffsetMatchesReadingOn) {
  std::mt19937 random(17122026);
  const std::string alphabet = std::string("ab 09.\r\r\n\n\n") + '\0';
  std::size_t passed_over = 0;
  std::size_t restarted = 0;
  for (int round = 0; round < 60; ++round) {
    const std::string input = random_file(random, alphabet, 4) + xs(9000) + "\n";
    const std::size_t content = std::min(input.find('\x1a'), input.size());
    for (const std::size_t capacity : {min_reader_capacity, std::size_t{65536}}) {
      TempSource source(input);
      std::vector<char> block(capacity);
      // The pieces, and the offset each began at.
      std::vector<std::string> pieces;
      std::vector<std::uint64_t> offsets;
      {
        LineReader reader = make_line_reader(source.get(), block);
        Line line;
        for (;;) {
          const std::uint64_t offset = line_reader_offset(reader);
          if (!read_line(reader, line)) {
            ASSERT_EQ(offset, content) << "round " << round;
            break;
          }
          offsets.push_back(offset);
          pieces.emplace_back(line.data, line.size);
        }
      }
      // The next few pieces (at most 4), enough to cross a CR LF pair or a
      // piece boundary after the offset gone to.
      constexpr std::size_t looked_at = 4;
      const auto rest = [&](LineReader& reader, std::size_t most) {
        std::vector<std::string> read;
        Line line;
        while (read.size() < most && read_line(reader, line)) {
          read.emplace_back(line.data, line.size);
        }
        return read;
      };
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        const auto first = pieces.begin() + static_cast<std::ptrdiff_t>(k);
        const std::vector<std::string> expected(
            first, first + static_cast<std::ptrdiff_t>(std::min(looked_at, pieces.size() - k)));
        // From the file, positioned at the page the piece begins in.
        const std::uint64_t page = offsets[k] / 4096 * 4096;
        ASSERT_EQ(std::fseek(source.get(), static_cast<long>(page), SEEK_SET), 0);
        LineReader reader = make_line_reader(source.get(), block);
        restart_line_reader(reader, page, static_cast<std::size_t>(offsets[k] - page));
        ASSERT_EQ(line_reader_offset(reader), offsets[k]) << "round " << round << ", piece " << k;
        ASSERT_EQ(rest(reader, looked_at), expected) << "round " << round << ", piece " << k;
        ++restarted;
      }
      // From the bytes held: one pass that goes on 0 to 3 pieces ahead at
      // random wherever they are held, and reads a piece after each jump.
      ASSERT_EQ(std::fseek(source.get(), 0, SEEK_SET), 0);
      {
        LineReader reader = make_line_reader(source.get(), block);
        Line line;
        std::size_t next = 0;
        while (next < pieces.size()) {
          const std::size_t k = next + random() % 4;
          if (k < pieces.size() && pass_over_held(reader, offsets[k])) {
            next = k;
            ++passed_over;
          }
          ASSERT_TRUE(read_line(reader, line));
          ASSERT_EQ(std::string(line.data, line.size), pieces[next])
              << "round " << round << ", piece " << next;
          ++next;
        }
      }
      // Beyond the content's end: the reader stands at its end.
      ASSERT_EQ(std::fseek(source.get(), 0, SEEK_SET), 0);
      LineReader reader = make_line_reader(source.get(), block);
      EXPECT_EQ(rest(reader, pieces.size() + 1).size(), pieces.size());
      EXPECT_TRUE(pass_over_held(reader, content + 100));
      Line line;
      EXPECT_FALSE(read_line(reader, line));
    }
  }
  // Both ways were taken many times.
  EXPECT_GT(passed_over, 1000U);
  EXPECT_GT(restarted, 1000U);
}

}  // namespace
}  // namespace rivlok
