// A folder of a test's own, with a source file in it opened for reading: the
// setting of the tests that open, create and rename files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "system/files.h"

namespace rivlok::testing {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

inline std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The folder is named after the test and emptied first; source.tra holds
// "the source's bytes\n" and is open as source_.
class SourceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() /
        ("rivlok_" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write_all(path("source.tra"), "the source's bytes\n");
    SystemError error;
    source_ = open_source(utf8(path("source.tra")).c_str(), error);
    ASSERT_NE(source_, nullptr);
  }
  void TearDown() override {
    if (source_ != nullptr) {
      static_cast<void>(std::fclose(source_));
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  [[nodiscard]] fs::path path(const char* name) const { return folder_ / name; }

  fs::path folder_;
  std::FILE* source_ = nullptr;
};

}  // namespace rivlok::testing
