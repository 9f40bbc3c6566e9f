// Files made anew: written under a temporary name, given their final name
// only when complete, never in place of anything but a regular file.
#include "system/pending_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "source_folder.h"
#include "system/files.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>

// The system's renameat2, unless a test has it fail as on a file system that
// cannot rename without replacing (EINVAL, ENOSYS, ENOTSUP) or refuses otherwise:
// this definition stands in for the C library's in the test program.
namespace {
int renameat2_error = 0;
}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path,
                         unsigned int flags) noexcept {
  if (renameat2_error != 0) {
    errno = renameat2_error;
    return -1;
  }
  return static_cast<int>(
      syscall(SYS_renameat2, old_folder, old_path, new_folder, new_path, flags));
}
#endif

namespace rivlok {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::utf8;
using testing::write_all;

class PendingFileTest : public testing::SourceFolderTest {
 protected:
  // Writes text as a pending file and gives it the name.
  Commit write(const char* name, const std::string& text, bool replace) {
    PendingFile file;
    const std::string final_path = utf8(path(name));
    if (!create_pending_file(final_path.c_str(), "rivlok-test", file)) {
      ADD_FAILURE() << describe(file.error);
      return Commit::failed;
    }
    EXPECT_EQ(fs::path(file.path).parent_path(), folder_);
    EXPECT_TRUE(fs::path(file.path).filename().string().starts_with(".rivlok-test-"));
    EXPECT_TRUE(fs::exists(file.path));
    EXPECT_FALSE(fs::is_regular_file(final_path) && read_all(final_path) == text);
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream), text.size());
    const Commit result = commit_pending_file(file, final_path.c_str(), replace);
    error_ = file.error;
    return result;
  }

  // The names in the folder: no temporary file is ever left.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  SystemError error_;  // why the last write or look-up failed
};

TEST_F(PendingFileTest, NewNameOnlyWhenComplete) {
  EXPECT_EQ(write("a.net", "first", false), Commit::done);
  EXPECT_EQ(read_all(path("a.net")), "first");
  EXPECT_EQ(write("a.net", "second", false), Commit::exists);
  EXPECT_EQ(read_all(path("a.net")), "first");
  EXPECT_EQ(write("a.net", "third", true), Commit::done);
  EXPECT_EQ(read_all(path("a.net")), "third");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.net", "source.tra"}));
}

TEST_F(PendingFileTest, DiscardedLeavesNothing) {
  PendingFile file;
  ASSERT_TRUE(create_pending_file(utf8(path("b.net")).c_str(), "rivlok-test", file));
  ASSERT_GE(std::fputs("half", file.stream), 0);
  discard_pending_file(file);
  EXPECT_EQ(names(), std::vector<std::string>{"source.tra"});
}

TEST_F(PendingFileTest, FolderMissingSaysWhy) {
  PendingFile file;
  EXPECT_FALSE(create_pending_file(utf8(path("none") / "b.net").c_str(), "rivlok-test", file));
  EXPECT_EQ(describe(file.error), "No such file or directory");
}

// Each failure keeps its own reason, however many others come before it is
// told, and in whichever thread it happens.
TEST_F(PendingFileTest, EachFailureKeepsItsOwnReason) {
  PendingFile missing;
  EXPECT_FALSE(create_pending_file(utf8(path("none") / "b.net").c_str(), "rivlok-test", missing));
  SystemError folder;
  EXPECT_EQ(open_source(utf8(folder_).c_str(), folder), nullptr);
  write_all(path("kept.net"), "kept");
  std::FILE* target = nullptr;
  SystemError kept;
  EXPECT_EQ(open_target(utf8(path("kept.net")).c_str(), source_, false, target, kept),
            TargetOpen::exists);
  EXPECT_EQ(describe(missing.error), std::strerror(ENOENT));
  EXPECT_EQ(describe(folder), std::strerror(EISDIR));
  EXPECT_EQ(describe(kept), std::strerror(EEXIST));

  constexpr int rounds = 200;
  int wrong_missing = 0;
  int wrong_folder = 0;
  const std::string missing_path = utf8(path("missing.tra"));
  const std::string folder_path = utf8(folder_);
  std::thread other([&] {
    for (int round = 0; round < rounds; ++round) {
      SystemError error;
      if (open_source(missing_path.c_str(), error) != nullptr || error.code != ENOENT) {
        ++wrong_missing;
      }
    }
  });
  for (int round = 0; round < rounds; ++round) {
    SystemError error;
    if (open_source(folder_path.c_str(), error) != nullptr || error.code != EISDIR) {
      ++wrong_folder;
    }
  }
  other.join();
  EXPECT_EQ(wrong_missing, 0);
  EXPECT_EQ(wrong_folder, 0);
}

TEST_F(PendingFileTest, NamesLookedUpWithoutFollowing) {
  write_all(path("other.net"), "x");
  fs::create_directory(path("folder"));
  fs::create_hard_link(path("source.tra"), path("hard.tra"));
  EXPECT_EQ(look_up_name(utf8(path("none.net")).c_str(), source_, error_), NameKind::none);
  EXPECT_EQ(look_up_name(utf8(path("other.net")).c_str(), source_, error_), NameKind::regular_file);
  EXPECT_EQ(look_up_name(utf8(path("source.tra")).c_str(), source_, error_), NameKind::source);
  EXPECT_EQ(look_up_name(utf8(path("hard.tra")).c_str(), source_, error_), NameKind::source);
  EXPECT_EQ(look_up_name(utf8(path("folder")).c_str(), source_, error_), NameKind::other);
  EXPECT_EQ(write("folder", "x", true), Commit::not_regular);
  EXPECT_TRUE(fs::is_directory(path("folder")));
#if !defined(_WIN32)
  fs::create_symlink("source.tra", path("link.tra"));
  fs::create_symlink("other.net", path("link.net"));
  EXPECT_EQ(look_up_name(utf8(path("link.tra")).c_str(), source_, error_), NameKind::other);
  EXPECT_EQ(look_up_name("/dev/null", source_, error_), NameKind::other);
  EXPECT_EQ(write("link.net", "new", true), Commit::not_regular);
  EXPECT_TRUE(fs::is_symlink(path("link.net")));
  EXPECT_EQ(read_all(path("other.net")), "x");
#endif
#if defined(_WIN32)
  const std::vector<std::string> expected = {"folder", "hard.tra", "other.net", "source.tra"};
#else
  const std::vector<std::string> expected = {"folder",   "hard.tra",  "link.net",
                                             "link.tra", "other.net", "source.tra"};
#endif
  EXPECT_EQ(names(), expected);
}

TEST_F(PendingFileTest, HardLinkedFileKeepsItsOtherName) {
  write_all(path("old.net"), "old");
  fs::create_hard_link(path("old.net"), path("alias.net"));
  EXPECT_EQ(write("old.net", "new", true), Commit::done);
  EXPECT_EQ(read_all(path("old.net")), "new");
  EXPECT_EQ(read_all(path("alias.net")), "old");
}

TEST_F(PendingFileTest, NameLengths) {
  const std::string longest(255, 'a');
  EXPECT_TRUE(name_fits_system(("x/" + longest + "/y").c_str()));
  EXPECT_FALSE(name_fits_system(("x/" + longest + "a/y").c_str()));
  EXPECT_FALSE(name_fits_system((longest + "b").c_str()));
  // Characters beyond ASCII: bytes on POSIX, UTF-16 units on Windows.
  std::string umlauts;
  for (int i = 0; i < 200; ++i) {
    umlauts += "\xc3\xa4";
  }
#if defined(_WIN32)
  EXPECT_TRUE(name_fits_system(umlauts.c_str()));
#else
  EXPECT_FALSE(name_fits_system(umlauts.c_str()));
#endif
  EXPECT_EQ(write(longest.c_str(), "x", false), Commit::done);
}

#if !defined(_WIN32)
// The count in a pending file's name ".rivlok-test-<process>-<count>.part".
unsigned long pending_count_of(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t dash = name.rfind('-');
  return std::stoul(name.substr(dash + 1, name.size() - dash - 1 - std::strlen(".part")));
}

TEST_F(PendingFileTest, NamesLeftByOtherRunsArePassedOver) {
  PendingFile first;
  const std::string final_path = utf8(path("c.net"));
  ASSERT_TRUE(create_pending_file(final_path.c_str(), "rivlok-test", first));
  const unsigned long count = pending_count_of(first.path);
  discard_pending_file(first);
  // The next names taken already (by a run killed outright, say): the one
  // after them is made, and none of them is opened.
  const std::string stem = utf8(path(".rivlok-test-")) + std::to_string(getpid()) + "-";
  for (unsigned long taken = count + 1; taken <= count + 3; ++taken) {
    write_all(stem + std::to_string(taken) + ".part", "another run's");
  }
  EXPECT_EQ(write("c.net", "made", false), Commit::done);
  EXPECT_EQ(read_all(path("c.net")), "made");
  for (unsigned long taken = count + 1; taken <= count + 3; ++taken) {
    EXPECT_EQ(read_all(stem + std::to_string(taken) + ".part"), "another run's");
  }
  // A hundred names taken: no file is made, and the words say why.
  for (unsigned long taken = count + 5; taken <= count + 104; ++taken) {
    write_all(stem + std::to_string(taken) + ".part", "");
  }
  PendingFile last;
  EXPECT_FALSE(create_pending_file(final_path.c_str(), "rivlok-test", last));
  EXPECT_EQ(describe(last.error), std::strerror(EEXIST));
  EXPECT_EQ(names().size(), 2 + 3 + 100U);
}

TEST_F(PendingFileTest, PathsTooLongOrThroughAFileSayWhy) {
  const std::string too_long = utf8(folder_) + "/" + std::string(PATH_MAX, 'a') + "/b.net";
  EXPECT_FALSE(name_fits_system(too_long.c_str()));
  PendingFile file;
  EXPECT_FALSE(create_pending_file(too_long.c_str(), "rivlok-test", file));
  EXPECT_EQ(describe(file.error), std::strerror(ENAMETOOLONG));
  const std::string through_file = utf8(path("source.tra") / "b.net");
  EXPECT_EQ(look_up_name(through_file.c_str(), source_, error_), NameKind::unknown);
  EXPECT_EQ(describe(error_), std::strerror(ENOTDIR));
  EXPECT_EQ(names(), std::vector<std::string>{"source.tra"});
}

TEST_F(PendingFileTest, TemporaryFileRemovedMeanwhile) {
  // Another program tidying up has removed the temporary file before it is
  // named: the renaming fails and says why, whether replacing or not.
  for (const bool replace : {false, true}) {
    PendingFile file;
    const std::string final_path = utf8(path("d.net"));
    ASSERT_TRUE(create_pending_file(final_path.c_str(), "rivlok-test", file));
    ASSERT_GE(std::fputs("lost", file.stream), 0);
    fs::remove(file.path);
    EXPECT_EQ(commit_pending_file(file, final_path.c_str(), replace), Commit::failed);
    EXPECT_EQ(describe(file.error), std::strerror(ENOENT));
    EXPECT_EQ(names(), std::vector<std::string>{"source.tra"});
  }
}

TEST_F(PendingFileTest, FailedWriteLeavesNothing) {
  // A file size limit (ulimit -f) of 16 bytes: the flush at the commit fails.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 16;
  void (*const old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  PendingFile file;
  const std::string final_path = utf8(path("e.net"));
  const bool created = create_pending_file(final_path.c_str(), "rivlok-test", file);
  if (created) {
    // The stream is unbuffered for the programs' own blocks; a buffer given
    // to it here holds the bytes until the commit flushes them.
    static std::array<char, 4096> held{};
    EXPECT_EQ(std::setvbuf(file.stream, held.data(), _IOFBF, held.size()), 0);
    EXPECT_GE(std::fputs("more than sixteen bytes, held in the stream", file.stream), 0);
  }
  const Commit result =
      created ? commit_pending_file(file, final_path.c_str(), true) : Commit::done;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  static_cast<void>(std::signal(SIGXFSZ, old_handler));
  ASSERT_TRUE(created);
  EXPECT_EQ(result, Commit::write_failed);
  EXPECT_EQ(describe(file.error), std::strerror(EFBIG));
  EXPECT_EQ(names(), std::vector<std::string>{"source.tra"});
}
#endif

#if !defined(_WIN32)
// The permission bits of a file, as the system has them.
mode_t mode_of(const std::string& file) {
  struct stat status {};
  EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 0777U;
}

// A pending file is its owner's alone; its final name brings the replaced
// file's permissions, or for a new file what the umask leaves of 0666.
TEST_F(PendingFileTest, PermissionsOfTheReplacedFileOrAsMadeAnew) {
  const mode_t mask = umask(022);
  PendingFile file;
  const std::string final_path = utf8(path("new.net"));
  ASSERT_TRUE(create_pending_file(final_path.c_str(), "rivlok-test", file));
  EXPECT_EQ(mode_of(file.path), 0600U);
  ASSERT_EQ(commit_pending_file(file, final_path.c_str(), false), Commit::done);
  EXPECT_EQ(mode_of(final_path), 0644U);
  static_cast<void>(umask(027));
  EXPECT_EQ(write("new2.net", "x", true), Commit::done);
  EXPECT_EQ(mode_of(utf8(path("new2.net"))), 0640U);
  static_cast<void>(umask(022));
  for (const mode_t old_mode : {0600U, 0640U, 0604U, 0444U, 0755U}) {
    const std::string old_path = utf8(path("old.net"));
    write_all(path("old.net"), "old");
    ASSERT_EQ(chmod(old_path.c_str(), old_mode), 0);
    EXPECT_EQ(write("old.net", "new", true), Commit::done) << old_mode;
    EXPECT_EQ(read_all(path("old.net")), "new");
    EXPECT_EQ(mode_of(old_path), old_mode);
    fs::remove(path("old.net"));
  }
  static_cast<void>(umask(mask));
  EXPECT_EQ(names(), (std::vector<std::string>{"new.net", "new2.net", "source.tra"}));
}
#endif

#if defined(__linux__)
// Where renaming without replacing is not to be had, a second name is made
// where there is none and the temporary one removed: the same outcomes.
TEST_F(PendingFileTest, WithoutRenamingThatKeepsTheOldFile) {
  for (const int missing : {EINVAL, ENOSYS, ENOTSUP}) {
    renameat2_error = missing;
    fs::remove(path("f.net"));
    EXPECT_EQ(write("f.net", "first", false), Commit::done) << missing;
    EXPECT_EQ(write("f.net", "second", false), Commit::exists) << missing;
    EXPECT_EQ(describe(error_), std::strerror(EEXIST));
    EXPECT_EQ(read_all(path("f.net")), "first");
    EXPECT_EQ(names(), (std::vector<std::string>{"f.net", "source.tra"}));
    // The temporary file gone meanwhile: nothing to link.
    PendingFile file;
    const std::string final_path = utf8(path("g.net"));
    ASSERT_TRUE(create_pending_file(final_path.c_str(), "rivlok-test", file));
    fs::remove(file.path);
    EXPECT_EQ(commit_pending_file(file, final_path.c_str(), false), Commit::failed);
    EXPECT_EQ(describe(file.error), std::strerror(ENOENT));
  }
  // Any other refusal is final: no second name is tried.
  renameat2_error = EPERM;
  EXPECT_EQ(write("h.net", "refused", false), Commit::failed);
  EXPECT_EQ(describe(error_), std::strerror(EPERM));
  renameat2_error = 0;
  EXPECT_EQ(names(), (std::vector<std::string>{"f.net", "source.tra"}));
}
#endif

}  // namespace
}  // namespace rivlok
