// Opening the target: it is emptied only once it is known not to be the
// source, and every failure is told apart.
#include "system/files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "source_folder.h"
#include "system/console.h"
#include "system/process.h"
#include "system/wide_text.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace rivlok {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::utf8;
using testing::write_all;

// A folder of the test's own with a source file in it, opened for reading.
class TargetTest : public testing::SourceFolderTest {
 protected:
  TargetOpen open(const fs::path& target_path, bool replace_existing, std::FILE*& target) const {
    return open_target(utf8(target_path).c_str(), source_, replace_existing, target, error_);
  }

  mutable SystemError error_;  // why the last call failed
};

TEST_F(TargetTest, NewTargetIsCreatedWrittenAndClosed) {
  std::FILE* target = nullptr;
  ASSERT_EQ(open(path("new.net"), true, target), TargetOpen::opened);
  SystemError unused;
  EXPECT_EQ(file_size(target, unused), 0);
  ASSERT_GE(std::fputs("POTE\r\n", target), 0);
  EXPECT_TRUE(close_target(target, error_));
  EXPECT_EQ(read_all(path("new.net")), "POTE\r\n");
}

TEST_F(TargetTest, ExistingTargetIsEmptied) {
  write_all(path("old.net"), "an older target, longer than the new one");
  std::FILE* target = nullptr;
  ASSERT_EQ(open(path("old.net"), true, target), TargetOpen::opened);
  ASSERT_GE(std::fputs("new", target), 0);
  EXPECT_TRUE(close_target(target, error_));
  EXPECT_EQ(read_all(path("old.net")), "new");
}

TEST_F(TargetTest, SourceUnderAnyNameIsNeverOpenedForWriting) {
  fs::create_hard_link(path("source.tra"), path("hard.tra"));
  const fs::path names[] = {path("source.tra"), folder_ / "." / "source.tra", path("hard.tra")};
  for (const fs::path& name : names) {
    std::FILE* target = nullptr;
    EXPECT_EQ(open(name, true, target), TargetOpen::is_source) << utf8(name);
    EXPECT_EQ(open(name, false, target), TargetOpen::is_source) << utf8(name);
    EXPECT_EQ(target, nullptr);
  }
  EXPECT_EQ(read_all(path("source.tra")), "the source's bytes\n");
}

TEST_F(TargetTest, ExistingFileIsKeptWhenNotToBeReplaced) {
  write_all(path("kept.net"), "kept");
  std::FILE* target = nullptr;
  EXPECT_EQ(open(path("kept.net"), false, target), TargetOpen::exists);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(read_all(path("kept.net")), "kept");
  ASSERT_EQ(open(path("fresh.net"), false, target), TargetOpen::opened);
  EXPECT_TRUE(close_target(target, error_));
  EXPECT_TRUE(fs::exists(path("fresh.net")));
}

TEST_F(TargetTest, FailuresSayWhy) {
  std::FILE* target = nullptr;
  EXPECT_EQ(open(path("missing") / "out.net", true, target), TargetOpen::failed);
  EXPECT_NE(describe(error_), "");
  EXPECT_EQ(open(folder_, true, target), TargetOpen::failed);  // a folder
  EXPECT_EQ(target, nullptr);
  // The same words on every system.
  EXPECT_EQ(open_source(utf8(folder_).c_str(), error_), nullptr);
  EXPECT_EQ(describe(error_), std::strerror(EISDIR));
  EXPECT_EQ(open_source(utf8(path("missing.tra")).c_str(), error_), nullptr);
  EXPECT_EQ(describe(error_), std::strerror(ENOENT));
  write_all(path("kept.net"), "kept");
  EXPECT_EQ(open(path("kept.net"), false, target), TargetOpen::exists);
  EXPECT_EQ(describe(error_), std::strerror(EEXIST));
}

TEST_F(TargetTest, NonAsciiNames) {
  const fs::path name = folder_ / fs::path(u8"Ergebnis ä ½ 水 😀.net");
  std::FILE* target = nullptr;
  ASSERT_EQ(open(name, true, target), TargetOpen::opened);
  EXPECT_TRUE(close_target(target, error_));
  EXPECT_TRUE(fs::exists(name));
}

TEST_F(TargetTest, SizesOfRegularFilesOnly) {
  SystemError unused;
  EXPECT_EQ(file_size(source_, unused), 19);
#if defined(_WIN32)
  const char* const device = "NUL";
#else
  const char* const device = "/dev/null";
#endif
  std::FILE* target = nullptr;
  ASSERT_EQ(open_target(device, source_, true, target, error_), TargetOpen::opened);  // not emptied
  SystemError none;
  EXPECT_EQ(file_size(target, none), -1);
  EXPECT_EQ(none.code, 0);  // no size, but no failure either
  EXPECT_FALSE(is_terminal(target));
  EXPECT_TRUE(close_target(target, error_));
}

#if !defined(_WIN32)
TEST_F(TargetTest, SymbolicLinkToTheSourceIsTheSource) {
  fs::create_symlink("source.tra", path("link.tra"));
  std::FILE* target = nullptr;
  EXPECT_EQ(open(path("link.tra"), true, target), TargetOpen::is_source);
  EXPECT_EQ(read_all(path("source.tra")), "the source's bytes\n");
}

TEST_F(TargetTest, FailedFlushIsReported) {
  std::FILE* target = nullptr;
  ASSERT_EQ(open_target("/dev/full", source_, true, target, error_), TargetOpen::opened);
  // The programs write their own blocks to an unbuffered target; a buffer
  // given to the stream here holds the bytes until the close flushes them.
  static std::array<char, 4096> held{};
  ASSERT_EQ(std::setvbuf(target, held.data(), _IOFBF, held.size()), 0);
  ASSERT_GE(std::fputs("held in the stream's buffer", target), 0);
  EXPECT_FALSE(close_target(target, error_));
  EXPECT_EQ(describe(error_), "No space left on device");
}

TEST_F(TargetTest, FailedWriteBeforeTheCloseIsReported) {
  // More than the stream holds: the write itself fails, and the flush at the
  // close has nothing left to fail on.
  std::FILE* target = nullptr;
  ASSERT_EQ(open_target("/dev/full", source_, true, target, error_), TargetOpen::opened);
  const std::string block(std::size_t{1} << 20U, 'x');
  EXPECT_LT(std::fwrite(block.data(), 1, block.size(), target), block.size());
  EXPECT_FALSE(close_target(target, error_));
  EXPECT_EQ(describe(error_), "No space left on device");
}

TEST_F(TargetTest, FailedCloseIsReported) {
  // The close is the last word of some file systems on a write (NFS, for
  // one); here the descriptor is gone under the stream.
  std::FILE* target = nullptr;
  ASSERT_EQ(open(path("closed.net"), true, target), TargetOpen::opened);
  ASSERT_EQ(::close(fileno(target)), 0);
  EXPECT_FALSE(close_target(target, error_));
  EXPECT_EQ(describe(error_), std::strerror(EBADF));
}

TEST_F(TargetTest, OffsetBeyondTheSystemsRangeIsRefused) {
  SystemError error;
  ASSERT_TRUE(seek_file(source_, 4, error));
  EXPECT_FALSE(seek_file(source_, std::uint64_t{1} << 63U, error));
  EXPECT_EQ(error.code, EINVAL);
  EXPECT_EQ(std::fgetc(source_), 's');  // where it was: "the source's bytes"
}

TEST(OutputStream, ErrorFlagWithoutAReasonIsAFailure) {
  // A write failed before and its reason was not kept: the stream's error
  // flag alone makes the close a failure (EIO); a reason kept is given.
  for (const int earlier : {0, ENOSPC}) {
    std::FILE* const stream = std::fopen("/dev/null", "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fputc('x', stream), EOF);  // not open for writing
    ASSERT_NE(std::ferror(stream), 0);
    EXPECT_EQ(close_output_stream(stream, earlier), earlier != 0 ? earlier : EIO);
  }
}
#endif

#if defined(__linux__)
TEST_F(TargetTest, TargetThatCannotBeEmptiedIsLeftAsItWas) {
  // A file sealed against shrinking (the seals of memfd_create): the target
  // is opened, but emptying it fails; that is said, and nothing is written.
  const int file = memfd_create("sealed", MFD_ALLOW_SEALING);
  ASSERT_NE(file, -1);
  ASSERT_EQ(::write(file, "older", 5), 5);
  ASSERT_EQ(fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK), 0);
  const std::string name = "/proc/self/fd/" + std::to_string(file);
  std::FILE* target = nullptr;
  EXPECT_EQ(open_target(name.c_str(), source_, true, target, error_), TargetOpen::failed);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(describe(error_), std::strerror(EPERM));
  EXPECT_EQ(read_all(name), "older");
  static_cast<void>(::close(file));
}
#endif

TEST(Console, RedirectedTextKeepsItsBytes) {
  std::FILE* const file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  write_text(file, "\xC3\xA4 \xE6\xB0\xB4\n");
  std::rewind(file);
  char bytes[16] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 7U);
  EXPECT_EQ(std::string(bytes), "\xC3\xA4 \xE6\xB0\xB4\n");
  static_cast<void>(std::fclose(file));
}

}  // namespace
}  // namespace rivlok

#if defined(_WIN32)
namespace rivlok {
namespace {

// The names handed to CreateFileW: as given while short, the extended form
// once the absolute path reaches the classic limit.
TEST(SystemPath, ExtendedFormOnlyForLongPaths) {
  EXPECT_EQ(system_path("short.tra"), L"short.tra");
  EXPECT_EQ(system_path("NUL"), L"NUL");
  EXPECT_EQ(system_path("\\\\?\\C:\\kept\\as\\it\\is"), L"\\\\?\\C:\\kept\\as\\it\\is");
  const std::string folder(300, 'a');
  const std::wstring wide_folder(300, L'a');
  EXPECT_EQ(system_path(("C:/x/" + folder + "/../y.tra").c_str()), L"\\\\?\\C:\\x\\y.tra");
  EXPECT_EQ(system_path(("C:\\x\\" + folder + "\\y.tra").c_str()),
            L"\\\\?\\C:\\x\\" + wide_folder + L"\\y.tra");
  EXPECT_EQ(system_path(("\\\\server\\share\\" + folder + "\\y.tra").c_str()),
            L"\\\\?\\UNC\\server\\share\\" + wide_folder + L"\\y.tra");
  const std::wstring relative = system_path((folder + "/y.tra").c_str());
  EXPECT_TRUE(relative.starts_with(L"\\\\?\\")) << narrow(relative);
  EXPECT_TRUE(relative.ends_with(L"\\" + wide_folder + L"\\y.tra")) << narrow(relative);
  EXPECT_EQ(widen("\xC3\xA4\xF0\x9F\x98\x80"), L"\u00E4\U0001F600");
  EXPECT_EQ(narrow(L"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
  EXPECT_EQ(widen("\xC3"), L"");  // not UTF-8
}

}  // namespace
}  // namespace rivlok
#endif
