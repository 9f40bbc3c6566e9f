// A temporary file holding given bytes, opened for binary reading, for tests
// that drive the reader through a real stream.
#pragma once

#include <cstdio>
#include <string_view>

#include <gtest/gtest.h>

namespace rivlok::testing {

class TempSource {
 public:
  explicit TempSource(std::string_view bytes) : file_(std::tmpfile()) {
    if (file_ == nullptr) {
      ADD_FAILURE() << "no temporary file";
      return;
    }
    if (!bytes.empty()) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    }
    std::rewind(file_);
  }
  TempSource(const TempSource&) = delete;
  TempSource& operator=(const TempSource&) = delete;
  ~TempSource() {
    if (file_ != nullptr) {
      static_cast<void>(std::fclose(file_));
    }
  }
  [[nodiscard]] std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

}  // namespace rivlok::testing
