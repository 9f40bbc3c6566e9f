// Line-wise reading of a source file with the text-mode rules, emulated the
// same way on every system over a binary stream:
//   - a carriage return directly before a line feed is dropped, so lines may
//     end with CR LF or LF;
//   - a byte 1A hex (Ctrl-Z) ends the readable content of the file;
//   - one read delivers one line, its line feed included, but never more than
//     2047 characters: a longer line arrives in pieces, each counting as a line;
//   - a NUL byte inside a line ends that line's content for every comparison,
//     conversion and column cut, as if the line were a C string.
// The file is read in large blocks; a line is handed out as a view into the
// block, so no line is copied and nothing is allocated per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace rivlok {

// The most characters one read delivers.
inline constexpr std::size_t max_line_piece = 2047;

// A block buffer must hold at least this much: room in front of the blocks
// for the bytes carried over from one block to the next (less than a piece
// and the byte after it), and blocks that hold at least one full piece and
// the byte after it (to see a CR LF pair across a piece boundary).
inline constexpr std::size_t min_reader_capacity = 4 * (max_line_piece + 1);

// Reads go to a block of the buffer that starts at a multiple of this (when
// the buffer is large enough to allow it) and ask for a multiple of it, so
// that the system copies whole pages to whole pages.
inline constexpr std::size_t reader_block_alignment = 4096;

// The block buffer every program reads its source through: reads of 512 KiB
// to a page boundary, after a page of room for the bytes carried over from
// one read to the next. (256, 384 and 768 KiB were measured no faster.)
inline constexpr std::size_t source_block_size = reader_block_alignment + std::size_t{512} * 1024;

// One piece as delivered by a read: size counts its characters, its line feed
// included when it has one. Its content, which every comparison, conversion
// and column cut uses, ends at the first NUL byte, if any: content_size
// characters, found once when the piece is made.
struct Line {
  const char* data = nullptr;
  std::size_t size = 0;
  std::size_t content_size = 0;

  Line() = default;
  Line(const char* piece, std::size_t piece_size);
};

// The buffer holds, in this order: room for a carried-over tail, the block
// that every read fills, and perhaps a few unused bytes. The bytes not yet
// delivered always lie in one piece: at a refill the few left over (fewer
// than a piece and the byte after it) are copied to just before the block.
// The bytes held are searched for Ctrl-Z only as far as they are looked at
// (skipping searches for it together with its start bytes); before the next
// block is read, all of them are, so that no read follows the first Ctrl-Z.
struct LineReader {
  std::FILE* file = nullptr;
  // Where set, each block is read by read_block(read_context, into, size,
  // error) in place of fread from file, with no stream's buffer in between:
  // it returns how many bytes it put at into, fewer than size only at the end
  // of the file or when a read failed, which it tells by setting error to the
  // system's errno value for it.
  std::size_t (*read_block)(void* context, char* into, std::size_t size, int& error) = nullptr;
  void* read_context = nullptr;
  char* buffer = nullptr;
  std::size_t block_start = 0;  // where each read puts its bytes
  std::size_t block_size = 0;   // how many bytes each read asks for
  std::size_t begin = 0;        // first byte not yet delivered
  std::size_t checked = 0;      // the bytes from begin up to here hold no Ctrl-Z
  std::size_t end = 0;          // one past the last byte held (or the Ctrl-Z once found)
  bool exhausted = false;       // the file yields no more bytes (end, Ctrl-Z or error)
  bool failed = false;          // a read error, not the end, stopped the reading
  int error = 0;                // when failed: the system's errno value for it (never 0)
  // The file's offset after the last read, and of the byte at block_start,
  // counted from where the file stood when the reader was made or restarted
  // (the first for progress).
  std::uint64_t bytes_read = 0;
  std::uint64_t block_offset = 0;
};

// The system's words for the read error that stopped the reading ("Is a
// directory", "Input/output error"); only when reader.failed.
const char* read_error_text(const LineReader& reader);

// buffer.size() must be at least min_reader_capacity; the reader keeps no
// other storage.
LineReader make_line_reader(std::FILE* file, std::span<char> buffer);

// Reads the next piece into line. At the end of the readable content it
// returns false and leaves line as it was.
bool read_line(LineReader& reader, Line& line);

// Puts back the piece the last read_line delivered: the next read delivers it
// again, byte for byte (a dropped CR is put back in front of its line feed).
// Only valid directly after that read_line, with nothing read in between.
void unread_line(LineReader& reader, Line line);

// Passes over whole pieces, exactly as read_line would deliver them, up to
// the next piece whose first character is one of starts; that piece is
// delivered by the next read_line. Returns false when the content ends first.
// starts holds one to three bytes, none of them NUL, CR or LF.
//
// This is the fast way through the bulk of a file: instead of finding every
// line end, it looks for the rare start bytes and checks that the line ends
// in between are close enough together that no line is long enough to be
// cut into pieces (a piece boundary inside a long line also starts a piece).
// Where that check fails it goes on piece by piece.
bool skip_to_piece_starting_with(LineReader& reader, std::string_view starts);

// A look at the bytes the next read_line starts with, as they are in the file
// (a CR LF still two bytes): at least count of them unless the readable
// content ends sooner. count is at most max_line_piece + 1.
std::span<const char> peek_bytes(LineReader& reader, std::size_t count);

// Passes over the first count bytes that peek_bytes showed, which must be one
// whole line as read_line would deliver it: no NUL, a line feed as the last
// byte (possibly after a CR) and no other, count at most max_line_piece.
void skip_line(LineReader& reader, std::size_t count);

// The same for several whole lines at once: the first count bytes that
// peek_bytes showed, each line at most max_line_piece characters with no NUL,
// the last byte a line feed. (A reader of whole lines checks each of them.)
void skip_lines(LineReader& reader, std::size_t count);

// A look ahead for a reader that sees to Ctrl-Z itself: every byte held from
// the next read_line on (at least count unless the file ends sooner, count at
// most max_line_piece + 1), searched for Ctrl-Z only as far as it already
// was, so that the bytes may run on past one. Only for a caller that takes
// whole lines every byte of which it has checked to be of a kind that is not
// Ctrl-Z (digits, blanks, signs, points, letters, CR, LF), and passes over
// them with skip_lines_free_of_ctrl_z: the lines it takes then all lie before
// any Ctrl-Z. Anything else it reads through peek_bytes.
std::span<const char> peek_unsearched_bytes(LineReader& reader, std::size_t count);

// skip_lines for the first count bytes that peek_unsearched_bytes showed,
// whole lines that the caller has checked hold no Ctrl-Z: they count as
// searched, so that no search looks at them again.
void skip_lines_free_of_ctrl_z(LineReader& reader, std::size_t count);

// The offset in the file of the next byte read_line delivers (a dropped CR
// counted), from where the file stood when the reader was made or restarted.
std::uint64_t line_reader_offset(const LineReader& reader);

// Goes on at offset, which lies at or after line_reader_offset and where a
// piece begins (a line start, as an earlier pass over the same bytes found),
// when the bytes before it are held: they are passed over unlooked at, which
// the caller's earlier pass over them makes safe (they hold no Ctrl-Z). Also
// true when the content ends before offset: the reader then stands at its
// end. False, with nothing changed, when the file must be positioned anew
// (restart_line_reader).
bool pass_over_held(LineReader& reader, std::uint64_t offset);

// Starts the reader again, holding nothing, after the caller has positioned
// its file at file_offset: the first skip bytes read are passed over (as by
// pass_over_held). A file_offset that is a multiple of reader_block_alignment
// keeps the reads aligned to the file's pages.
void restart_line_reader(LineReader& reader, std::uint64_t file_offset, std::size_t skip);

// The number of characters before the first NUL byte (or line.size).
inline std::size_t content_size(Line line) { return line.content_size; }

// True when the line's content and text compare equal as by
// strncmp(content, text, count): the line begins with the first count
// characters of text, and where text ends before count the content ends there
// too. text is a NUL-terminated string.
bool line_begins_with(Line line, const char* text, std::size_t count);

}  // namespace rivlok
