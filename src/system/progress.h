// The progress line of a long run, on standard error and only when that is a
// terminal: how far through the source (percent and megabytes for a file,
// megabytes for a pipe), the steps done (of how many, where known), the rate
// and the time left. Redrawn at most ten times a second, in place; cleared
// before any other message and at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rivlok {

struct Progress {
  const char* program = "";
  bool on = false;                // standard error is a terminal
  std::int64_t total_bytes = -1;  // the source's size; -1: not known (a pipe)
  std::uint64_t total_steps = 0;  // 0: not known
  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point drawn{};  // when the line was last drawn
  std::size_t shown = 0;                          // the characters of the line on the terminal
};

Progress start_progress(const char* program, std::int64_t total_bytes, std::uint64_t total_steps);

// Draws the line for the bytes read and steps done so far (0: not told),
// unless it was drawn less than a tenth of a second ago.
void show_progress(Progress& progress, std::uint64_t bytes_read, std::uint64_t steps_done);

// Takes the line off the terminal (before a message, or at the end).
void clear_progress(Progress& progress);

// A message of the program on standard error, "<program>: <text>" and a line
// end, with the progress line taken off first (it comes back at the next
// show_progress).
void say(Progress& progress, const std::string& text);

// The seconds since the start.
double seconds_since_start(const Progress& progress);

// Seconds with one decimal: "12.3 s".
std::string seconds_text(double seconds);

// "1 step", "2 steps": count and a noun in the singular or the plural.
std::string counted(std::uint64_t count, const char* one, const char* many);

// Bytes as people read them: "512 bytes", "4.2 MB", "1.3 GB" (powers of 1000).
std::string byte_size_text(std::uint64_t bytes);

}  // namespace rivlok
