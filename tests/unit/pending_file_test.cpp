// Files made anew: written under a temporary name, given their final name
// only when complete, never in place of anything but a regular file.
#include "system/pending_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "source_folder.h"
#include "system/files.h"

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
      ADD_FAILURE() << system_error_text();
      return Commit::failed;
    }
    EXPECT_EQ(fs::path(file.path).parent_path(), folder_);
    EXPECT_TRUE(fs::path(file.path).filename().string().starts_with(".rivlok-test-"));
    EXPECT_TRUE(fs::exists(file.path));
    EXPECT_FALSE(fs::is_regular_file(final_path) && read_all(final_path) == text);
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream), text.size());
    return commit_pending_file(file, final_path.c_str(), replace);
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
  EXPECT_EQ(std::string(system_error_text()), "No such file or directory");
}

TEST_F(PendingFileTest, NamesLookedUpWithoutFollowing) {
  write_all(path("other.net"), "x");
  fs::create_directory(path("folder"));
  fs::create_hard_link(path("source.tra"), path("hard.tra"));
  EXPECT_EQ(look_up_name(utf8(path("none.net")).c_str(), source_), NameKind::none);
  EXPECT_EQ(look_up_name(utf8(path("other.net")).c_str(), source_), NameKind::regular_file);
  EXPECT_EQ(look_up_name(utf8(path("source.tra")).c_str(), source_), NameKind::source);
  EXPECT_EQ(look_up_name(utf8(path("hard.tra")).c_str(), source_), NameKind::source);
  EXPECT_EQ(look_up_name(utf8(path("folder")).c_str(), source_), NameKind::other);
  EXPECT_EQ(write("folder", "x", true), Commit::not_regular);
  EXPECT_TRUE(fs::is_directory(path("folder")));
#if !defined(_WIN32)
  fs::create_symlink("source.tra", path("link.tra"));
  fs::create_symlink("other.net", path("link.net"));
  EXPECT_EQ(look_up_name(utf8(path("link.tra")).c_str(), source_), NameKind::other);
  EXPECT_EQ(look_up_name("/dev/null", source_), NameKind::other);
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

}  // namespace
}  // namespace rivlok
