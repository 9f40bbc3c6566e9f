// The nodes of common record lines, read many lines at a time with AVX2: for
// the readers that pass over the lines of no node they want (rivlok-series,
// the Python module's series) without looking at the values. Every column of
// such a line is classified by three 32-byte loads and a few compares; only
// the five node fields are turned into numbers. The lines it declines, and
// every line where the processor lacks AVX2, go the plain way
// (record_lines.h: lines_without_wanted_nodes), which takes the same lines and
// reads the same nodes; the tests compare both. Runs of lines of one size,
// most of a block, are checked many lines at a time (read_node_range), where
// only the range of their nodes is needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rivlok {

// The most lines one call reads.
inline constexpr std::size_t node_lines_batch = 32;

// The bytes that must be in view from a line's first byte: its three 32-byte
// loads (a line of node width 8 fills 92 bytes with its CR LF).
inline constexpr std::size_t node_line_view = 96;

struct NodeLines {
  std::size_t lines = 0;  // lines read
  // The least and the greatest of their nodes, when lines is not 0.
  std::int64_t least = 0;
  std::int64_t greatest = 0;
  // The five nodes of each line read, in column order.
  std::array<std::int64_t, node_lines_batch * 5> nodes;
  // Where each line read ends (past its line end), from the first byte of
  // the bytes given.
  std::array<std::size_t, node_lines_batch> ends;
};

// Whether this processor has what read_node_lines needs (AVX2); false on
// every other kind of processor.
bool node_lines_available();

// Reads the lines at the front of ahead that lines_without_wanted_nodes takes
// when no node is wanted (record_lines.h): five records of node fields of
// node_width (1 to 8) columns, each blanks then one or more digits to its
// last column, value fields of printable ASCII (20 to 7E hex) only, the line
// end (LF or CR LF) right after the fifth value field. Stops at the first
// other line, after node_lines_batch lines, or where fewer than
// node_line_view bytes are left in view from a line's start.
// Preconditions: node_lines_available(); node_width 1 to 8.
void read_node_lines(std::span<const char> ahead, std::size_t node_width, NodeLines& read);

// The least and the greatest node of a run of lines of one size, for the
// pass that looks at the nodes themselves only where a wanted one may lie in
// that range.
struct NodeRange {
  std::size_t lines = 0;      // lines read: 0, or a multiple of 4 up to node_lines_batch
  std::size_t line_size = 0;  // the size of each, its line end included
  // The least and the greatest of their nodes, when lines is not 0.
  std::int64_t least = 0;
  std::int64_t greatest = 0;
  // The nodes of each line read: record 0's in first, records 1 to 4's in
  // later, four a line in column order.
  std::array<std::int64_t, node_lines_batch> first;
  std::array<std::int64_t, node_lines_batch * 4> later;
};

// The bytes that must be in view past the last line read_node_range reads:
// its 32-byte loads from every 32nd byte of the run, and from the byte after.
inline constexpr std::size_t node_range_view = 32;

// Reads a run of lines at the front of ahead that read_node_lines would read
// one by one, all with the first line's line end: as many lines as fit with
// node_range_view bytes after them, rounded down to a multiple of 4, at most
// node_lines_batch and at least 4. Where one of them (or, in its columns up
// to the last load, the line after them) has another shape, lines is 0 and
// nothing is told: read_node_lines goes line by line there. The run's
// bytes are checked to be printable 32 at a time (the line ends aside, by a
// mask made once for each node width and line end), the line ends by one
// compare a line, the node fields' shapes and numbers four fields at a time
// from the words their numbers are made of.
// Preconditions: node_lines_available(); node_width 1 to 8.
void read_node_range(std::span<const char> ahead, std::size_t node_width, NodeRange& range);

}  // namespace rivlok
