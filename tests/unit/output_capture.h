// An output buffer over a temporary file whose bytes a test can read back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/output_buffer.h"

namespace rivlok::testing {

class OutputCapture {
 public:
  explicit OutputCapture(std::size_t capacity = 4096)
      : file_(std::tmpfile()), block_(capacity), out_(make_output_buffer(file_, block_)) {
    if (file_ == nullptr) {
      ADD_FAILURE() << "no temporary file";
    }
  }
  // The destructor closes file_, so a copy would close the same stream twice.
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  ~OutputCapture() {
    if (file_ != nullptr) {
      static_cast<void>(std::fclose(file_));
    }
  }
  OutputBuffer& out() { return out_; }

  // Everything written so far.
  std::string bytes() {
    EXPECT_TRUE(flush_output(out_));
    static_cast<void>(std::fflush(file_));
    std::rewind(file_);
    std::string text;
    // An int keeps the byte 0xff, read as 255, apart from the negative EOF. Reading to the end
    // also leaves the position there, so later output follows what was read.
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
      text += static_cast<char>(c);
    }
    return text;
  }

 private:
  // Members are initialised in this order: out_ is made from file_ and block_, so it must stay
  // declared after both.
  std::FILE* file_;
  std::vector<char> block_;
  OutputBuffer out_;
};

}  // namespace rivlok::testing
