#include "transient/step_index.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_source.h"

namespace rivlok {
namespace {

using testing::TempSource;

const std::string header_lines = "1\n2\n3\n4\n5\n6\nNUM 6\n";

struct Expected {
  TimeStepKind kind;
  std::string label;
  bool has_time;
  double time;
  std::string body_starts;  // the bytes the step's body begins with
  std::vector<std::string> blocks;
};

std::string text_of(const Line& line) { return {line.data, line.size}; }

// Every step of the file, checked, and from each step's body on its block lines.
void check_steps(const std::string& bytes, const std::vector<Expected>& expected) {
  SCOPED_TRACE(bytes);
  const TempSource file(bytes);
  std::vector<char> block(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), block);
  read_node_width(reader);
  IndexedStep step;
  std::vector<std::uint64_t> bodies;
  for (const Expected& want : expected) {
    ASSERT_TRUE(next_indexed_step(reader, step));
    EXPECT_EQ(step.ordinal, bodies.size() + 1);
    EXPECT_EQ(step.kind, want.kind);
    EXPECT_EQ(text_of(step.label), want.label);
    EXPECT_EQ(step.has_time, want.has_time);
    EXPECT_EQ(step.time, want.time);
    EXPECT_EQ(bytes.compare(step.body, want.body_starts.size(), want.body_starts), 0)
        << "body at " << step.body;
    bodies.push_back(step.body);
  }
  EXPECT_FALSE(next_indexed_step(reader, step));
  EXPECT_FALSE(reader.failed);
  // Read anew from each body: the blocks of that step, not of the next.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const TempSource again(bytes);
    ASSERT_EQ(std::fseek(again.get(), static_cast<long>(bodies[i]), SEEK_SET), 0);
    LineReader from_body = make_line_reader(again.get(), block);
    std::vector<std::string> blocks;
    Line line;
    while (next_block_line(from_body, line)) {
      blocks.push_back(text_of(line));
    }
    EXPECT_EQ(blocks, expected[i].blocks) << "step " << i + 1;
  }
}

TEST(StepIndex, StepsAndWhereTheirBodiesBegin) {
  using enum TimeStepKind;
  check_steps(header_lines + "ZEIT\n  12.5\nPOTE\n     1       1.0\nFLUS\nDATUM\n01.02.2003\n",
              {{zeit, "  12.5\n", true, 12.5, "POTE\n", {"POTE\n", "FLUS\n"}},
               {datum, "01.02.2003\n", false, 0.0, "", {}}});
  // CR LF line ends (the CR dropped from what a read delivers, counted in
  // the offset), a label without a number, comment and blank lines as blocks.
  check_steps(
      header_lines + "ZEIT\r\nabc\r\n# note\r\n\r\n     1       1.0\r\nTEMP x\r\nZEIT\r\n1.5E1\r\n",
      {{zeit, "abc\n", false, 0.0, "# note\r\n", {"# note\n", "\n", "TEMP x\n"}},
       {zeit, "1.5E1\n", true, 15.0, "", {}}});
  // A header as the last line has no label: no step. Lines 1 to 7 hold none.
  check_steps("ZEIT\n1\n3\n4\n5\n6\n7\nDATUM\nx\nPOTE\nZEIT",
              {{datum, "x\n", false, 0.0, "POTE\n", {"POTE\n"}}});
}

}  // namespace
}  // namespace rivlok
