/*
 * Keeps a single status line current on standard error and turns counts, sizes and times into
 * text. A Progress begins with start_progress, which records the terminal check, the totals and
 * the start time that later rates are measured from. The drawing functions share its field shown,
 * the width of the line now on the terminal: show_progress pads by it, clear_progress blanks that
 * width and resets it to 0, and say clears before it writes. Without a terminal shown stays 0, so
 * only messages come out.
 */
#include "system/progress.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "system/console.h"
#include "system/process.h"

namespace rivlok {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto redraw_interval = std::chrono::milliseconds(100);

std::string one_decimal(double value) {
  std::array<char, 32> text{};
  const int size = std::snprintf(text.data(), text.size(), "%.1f", value);
  return {text.data(), static_cast<std::size_t>(size > 0 ? size : 0)};
}

std::string duration_text(double seconds) {
  // Rounded before the unit is chosen, so 59.6 gives "1 min 0 s" and not "60 s". From an hour on
  // the seconds are dropped: 3725 gives "1 h 2 min".
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  if (whole < 60) {
    return std::to_string(whole) + " s";
  }
  if (whole < 3600) {
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  }
  return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

}  // namespace

Progress start_progress(const char* program, std::int64_t total_bytes, std::uint64_t total_steps) {
  Progress progress;
  // Only the pointer is kept, so the text must outlive the Progress.
  progress.program = program;
  progress.on = is_terminal(stderr);
  progress.total_bytes = total_bytes;
  progress.total_steps = total_steps;
  progress.start = Clock::now();
  return progress;
}

void show_progress(Progress& progress, std::uint64_t bytes_read, std::uint64_t steps_done) {
  if (!progress.on) {
    return;
  }
  const Clock::time_point now = Clock::now();
  // With no line on the terminal there is no wait: the first call, and the first after a message,
  // draw at once.
  if (progress.shown != 0 && now - progress.drawn < redraw_interval) {
    return;
  }
  progress.drawn = now;
  const double seconds = std::chrono::duration<double>(now - progress.start).count();
  std::string line = std::string(progress.program) + ": ";
  if (progress.total_bytes > 0) {
    const auto total = static_cast<std::uint64_t>(progress.total_bytes);
    // Capped at 100% should more bytes arrive than the total announced. The division rounds down,
    // so 999 of 1000 bytes shows 99%.
    line += std::to_string(std::min<std::uint64_t>(bytes_read, total) * 100 / total) + "%, " +
            std::to_string(bytes_read / 1000000) + " of " + std::to_string(total / 1000000) + " MB";
  } else {
    line += std::to_string(bytes_read / 1000000) + " MB read";
  }
  if (steps_done != 0) {
    line += ", step " + std::to_string(steps_done);
    if (progress.total_steps != 0) {
      line += " of " + std::to_string(progress.total_steps);
    }
  }
  if (seconds >= 0.5) {
    const double rate = static_cast<double>(bytes_read) / seconds;
    line += ", " + one_decimal(rate / 1e6) + " MB/s";
    // Keeps the unsigned subtraction from wrapping and the divisor above zero. With 300 of 900 MB
    // read in 10 s, 600 MB at 30 MB/s gives "20 s left".
    if (progress.total_bytes > 0 && rate > 0 &&
        bytes_read < static_cast<std::uint64_t>(progress.total_bytes)) {
      line += ", " +
              duration_text(static_cast<double>(static_cast<std::uint64_t>(progress.total_bytes) -
                                                bytes_read) /
                            rate) +
              " left";
    }
  }
  // The old line is overwritten; what is left of a longer one is blanked.
  const std::size_t size = line.size();
  if (size < progress.shown) {
    line.append(progress.shown - size, ' ');
  }
  write_text(stderr, "\r" + line);
  // The width without the padding: a line of 30 after one of 40 writes 10 blanks, which need no
  // erasing later.
  progress.shown = size;
}

void clear_progress(Progress& progress) {
  if (progress.shown != 0) {
    write_text(stderr, "\r" + std::string(progress.shown, ' ') + "\r");
    progress.shown = 0;
  }
}

void say(Progress& progress, const std::string& text) {
  clear_progress(progress);
  write_text(stderr, std::string(progress.program) + ": " + text + "\n");
}

double seconds_since_start(const Progress& progress) {
  return std::chrono::duration<double>(Clock::now() - progress.start).count();
}

std::string seconds_text(double seconds) { return one_decimal(seconds) + " s"; }

std::string counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes < 1000) {
    return counted(bytes, "byte", "bytes");
  }
  if (bytes < 1000000) {
    return one_decimal(static_cast<double>(bytes) / 1e3) + " kB";
  }
  if (bytes < 1000000000) {
    return one_decimal(static_cast<double>(bytes) / 1e6) + " MB";
  }
  return one_decimal(static_cast<double>(bytes) / 1e9) + " GB";
}

}  // namespace rivlok
