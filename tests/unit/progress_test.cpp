// The companions' progress line and the figures they show people: each line
// drawn for a run whose start is set back by a known time, so that the rate
// and the time left are known too, and what reaches standard error compared
// byte for byte.
#include "system/progress.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

TEST(ProgressTexts, SizesCountsAndSeconds) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1.0 kB"},
      {4210, "4.2 kB"},
      {999'900, "999.9 kB"},
      {1'000'000, "1.0 MB"},
      {4'200'000, "4.2 MB"},
      {999'900'000, "999.9 MB"},
      {1'000'000'000, "1.0 GB"},
      {1'300'000'000, "1.3 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073.7 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(byte_size_text(c.bytes), c.text) << c.bytes;
  }
  EXPECT_EQ(counted(0, "file", "files"), "0 files");
  EXPECT_EQ(counted(1, "file", "files"), "1 file");
  EXPECT_EQ(counted(2, "file", "files"), "2 files");
  EXPECT_EQ(seconds_text(0), "0.0 s");
  EXPECT_EQ(seconds_text(12.34), "12.3 s");
  EXPECT_EQ(seconds_text(3599.96), "3600.0 s");
}

// A progress line on a terminal, started `ago` before now.
Progress on_terminal(std::int64_t total_bytes, std::uint64_t total_steps, Clock::duration ago) {
  Progress progress;
  progress.program = "rivlok-test";
  progress.on = true;
  progress.total_bytes = total_bytes;
  progress.total_steps = total_steps;
  progress.start = Clock::now() - ago;
  return progress;
}

// What show_progress writes to standard error; the line counts as drawn
// long enough ago to be drawn again.
std::string shown(Progress& progress, std::uint64_t bytes_read, std::uint64_t steps_done) {
  progress.drawn -= seconds(1);
  testing::internal::CaptureStderr();
  show_progress(progress, bytes_read, steps_done);
  return testing::internal::GetCapturedStderr();
}

TEST(ProgressLine, FromAFileOfKnownSize) {
  // 1000 s into a run over 10 GB: the rate is the bytes read per second, the
  // time left what the rest takes at that rate (in seconds, minutes or hours).
  struct Case {
    std::uint64_t bytes_read;
    std::uint64_t steps_done;
    std::string line;
  };
  const std::vector<Case> cases = {
      {5'000'000'000, 20,
       "rivlok-test: 50%, 5000 of 10000 MB, step 20 of 40, 5.0 MB/s, 16 min 40 s left"},
      {1'000'000'000, 4,
       "rivlok-test: 10%, 1000 of 10000 MB, step 4 of 40, 1.0 MB/s, 2 h 30 min left"},
      {9'990'000'000, 39, "rivlok-test: 99%, 9990 of 10000 MB, step 39 of 40, 10.0 MB/s, 1 s left"},
      {9'400'000'000, 0, "rivlok-test: 94%, 9400 of 10000 MB, 9.4 MB/s, 1 min 4 s left"},
      // All read: no time left to tell; a file that grew meanwhile stays at 100%.
      {10'000'000'000, 40, "rivlok-test: 100%, 10000 of 10000 MB, step 40 of 40, 10.0 MB/s"},
      {12'000'000'000, 40, "rivlok-test: 100%, 12000 of 10000 MB, step 40 of 40, 12.0 MB/s"},
      {0, 0, "rivlok-test: 0%, 0 of 10000 MB, 0.0 MB/s"},
  };
  for (const Case& c : cases) {
    Progress progress = on_terminal(10'000'000'000, 40, seconds(1000));
    EXPECT_EQ(shown(progress, c.bytes_read, c.steps_done), "\r" + c.line);
    EXPECT_EQ(progress.shown, c.line.size());
  }
}

TEST(ProgressLine, FromAPipeOrEarly) {
  Progress pipe = on_terminal(-1, 0, seconds(1000));
  EXPECT_EQ(shown(pipe, 5'000'000'000, 3), "\rrivlok-test: 5000 MB read, step 3, 5.0 MB/s");
  // An empty file: no percentage of nothing.
  Progress empty = on_terminal(0, 0, seconds(1000));
  EXPECT_EQ(shown(empty, 0, 0), "\rrivlok-test: 0 MB read, 0.0 MB/s");
  // Before half a second there is no rate to tell.
  Progress early = on_terminal(10'000'000'000, 0, seconds(0));
  EXPECT_EQ(shown(early, 4'000'000, 1), "\rrivlok-test: 0%, 4 of 10000 MB, step 1");
}

TEST(ProgressLine, RedrawnInPlaceAtMostTenTimesASecond) {
  Progress progress = on_terminal(-1, 0, seconds(1000));
  const std::string first = "rivlok-test: 5000 MB read, step 12, 5.0 MB/s";
  EXPECT_EQ(shown(progress, 5'000'000'000, 12), "\r" + first);
  // Just drawn: not again yet.
  testing::internal::CaptureStderr();
  show_progress(progress, 6'000'000'000, 13);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A shorter line blanks what is left of the longer one.
  const std::string second = "rivlok-test: 5000 MB read, 5.0 MB/s";
  EXPECT_EQ(shown(progress, 5'000'000'000, 0),
            "\r" + second + std::string(first.size() - second.size(), ' '));
  EXPECT_EQ(progress.shown, second.size());
  // A message takes the line off first; it comes back at the next drawing.
  testing::internal::CaptureStderr();
  say(progress, "wrote 'p000001'");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\r" + std::string(second.size(), ' ') + "\rrivlok-test: wrote 'p000001'\n");
  EXPECT_EQ(progress.shown, 0U);
  testing::internal::CaptureStderr();
  show_progress(progress, 5'000'000'000, 0);  // drawn at once: nothing is on the terminal
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\r" + second);
  // Cleared once, and then nothing is left to clear.
  testing::internal::CaptureStderr();
  clear_progress(progress);
  clear_progress(progress);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\r" + std::string(second.size(), ' ') + "\r");
}

TEST(ProgressLine, NothingWhereNoTerminal) {
  Progress progress = on_terminal(1000, 1, seconds(1000));
  progress.on = false;
  testing::internal::CaptureStderr();
  show_progress(progress, 500, 1);
  clear_progress(progress);
  say(progress, "a message");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "rivlok-test: a message\n");
}

TEST(ProgressLine, StartedNow) {
  const Progress progress = start_progress("rivlok-test", 1234, 5);
  EXPECT_STREQ(progress.program, "rivlok-test");
  EXPECT_EQ(progress.total_bytes, 1234);
  EXPECT_EQ(progress.total_steps, 5U);
  EXPECT_EQ(progress.shown, 0U);
  const double elapsed = seconds_since_start(progress);
  EXPECT_GE(elapsed, 0.0);
  EXPECT_LT(elapsed, 60.0);
  EXPECT_GE(seconds_since_start(on_terminal(-1, 0, seconds(1000))), 1000.0);
}

}  // namespace
}  // namespace rivlok
