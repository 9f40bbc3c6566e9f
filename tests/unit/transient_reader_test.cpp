/*
 * Checks how a line-based transient result file is read, from the node width on line seven,
 * through time steps and data types, down to the fixed-column records of a block. The tests are
 * mostly tables of cases, and those that read a file build a new one with its own reader for each
 * case. The reader's position carries over from call to call, so order matters: the node width is
 * read first, then a time step is found, then a data type, then its records. Many checks therefore
 * look at where a call leaves the reader as well as at what it returns.
 */
#include "transient/transient_reader.h"
#include "transient/record_lines.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_source.h"

namespace rivlok {

// GoogleTest finds this by argument-dependent lookup when it prints records of a failed
// comparison, so it has to stay outside the unnamed namespace below.
void PrintTo(const Record& r, std::ostream* os) { *os << '{' << r.node << ", " << r.value << '}'; }

namespace {

using testing::TempSource;

// Six header lines ahead of line 7.
const std::string six_lines = "1\n2\n3\n4\n5\n6\n";

// Member order matters: members are initialised in declaration order, and the reader is made from
// both the open file and the block, so it must come last.
struct Reading {
  TempSource file;
  std::vector<char> block;
  LineReader reader;

  explicit Reading(const std::string& bytes)
      : file(bytes), block(min_reader_capacity), reader(make_line_reader(file.get(), block)) {}

  // Returns the line with its line end still attached, so expected values need the "\n" unless the
  // file stops without one. "<end>" stands for a failed read.
  std::string next_line() {
    Line line;
    return read_line(reader, line) ? std::string(line.data, line.size) : "<end>";
  }
};

TEST(TransientReader, NodeWidthFromLineSeven) {
  struct Case {
    std::string file;
    int width;
  };
  // Without "NUM" at the very start of line seven the width falls back to 6, so a leading blank or
  // lower case gives 6. Once "NUM" is there, the text after it is taken as an integer with no
  // range check: "NUMBER 8" leaves "BER 8", which gives 0, -5 is kept, and a number too large is
  // held at the int maximum.
  const std::vector<Case> cases = {
      {six_lines + "NUM  8\n", 8},
      {six_lines + "NUM8", 8},
      {six_lines + "NUM\n", 0},
      {six_lines + "NUM -5\n", -5},
      {six_lines + "NUM 99999999999\n", std::numeric_limits<int>::max()},
      {six_lines + " NUM 8\n", 6},
      {six_lines + "num 8\n", 6},
      {six_lines + "NUMBER 8\n", 0},
      {six_lines + "ZEIT\n", 6},
      {std::string("NUM 9\n") + "2\n3\n4\n5\n6\n7\n", 6},
      {"1\n2\nNUM 8\n", 8},  // a short file: the last line read stays in the buffer
      {"", 6},
  };
  for (const auto& c : cases) {
    Reading reading(c.file);
    EXPECT_EQ(read_node_width(reading.reader), c.width) << c.file;
  }
}

TEST(TransientReader, TimeStepSearch) {
  struct Case {
    const char* name;
    std::string body;  // from line 8 on
    const char* timestep;
    bool found;
    std::string next;  // the line after the label when found
  };
  // A date label is compared as text over at most ten characters, line end included: "1.1.2000"
  // differs from "1.1.2000\n" at the ninth, yet matches when the file ends there. A time label is
  // compared as a number, so 12.500 and 1.25E+01 both equal 12.5, and 1e999 equals 2E400 because
  // both become infinity. Only the argument understands a D exponent: 1.5D+01 is 15 as argument
  // but 1.5 as label. The case with a NUL passes its length, as the string would otherwise stop
  // there, and splits the literal so that "\0" and "5" do not merge into one octal escape.
  const std::vector<Case> cases = {
      {"date", "DATUM\n01.01.2000\nPOTE\n", "01.01.2000", true, "POTE\n"},
      {"date with more on the label", "DATUM\n01.01.2000 12:00\nX\n", "01.01.2000", true, "X\n"},
      {"date with leading blank", "DATUM\n 01.01.2000\nX\n", "01.01.2000", false, ""},
      {"short date vs label with line end", "DATUM\n1.1.2000\nX\n", "1.1.2000", false, ""},
      {"short date vs last label", "DATUM\n1.1.2000", "1.1.2000", true, "<end>"},
      {"long argument compares 10", "DATUM\n01.01.2000\nX\n", "01.01.2000x", true, "X\n"},
      {"first match wins", "DATUM\n01.01.2000\nA\nDATUM\n01.01.2000\nB\n", "01.01.2000", true,
       "A\n"},
      {"label is never a header", "DATUM\nZEIT\n12.5\nX\n", "12.5", false, ""},
      {"time", "ZEIT\n12.500\nX\n", "12.5", true, "X\n"},
      {"time with exponent", "ZEIT\n1.25E+01\nX\n", "12.5", true, "X\n"},
      {"time not equal", "ZEIT\n12.5\nX\n", "12.50001", false, ""},
      {"argument takes D", "ZEIT\n15\nX\n", "1.5D+01", true, "X\n"},
      {"label does not take D", "ZEIT\n1.5D+01\nX\n", "1.5", true, "X\n"},
      {"no number matches no time", "ZEIT\n0\nX\n", "POTE", false, ""},
      {"empty matches no time", "ZEIT\n0\nX\n", "", false, ""},
      {"sign alone matches no time", "ZEIT\n0\nX\n", "-", false, ""},
      {"point alone matches no time", "ZEIT\n0\nX\n", ".", false, ""},
      {"exponent alone matches no time", "ZEIT\n0\nX\n", "e5", false, ""},
      {"no number still matches a date", "DATUM\nxx.yy.zzzz\nX\n", "xx.yy.zzzz", true, "X\n"},
      {"number then text", "ZEIT\n12.5\nX\n", "12.5x", true, "X\n"},
      {"label without number", "ZEIT\nnone\nX\n", "POTE", false, ""},
      {"date as a number", "ZEIT\n1.01\nX\n", "01.01.2000", true, "X\n"},
      {"huge label and argument", "ZEIT\n1e999\nX\n", "2E400", true, "X\n"},
      {"header as last line", "ZEIT", "0", false, ""},
      {"header needs the start", " ZEIT\n0\nX\n", "0", false, ""},
      {"NUL cuts the label",
       std::string("ZEIT\n12\0"
                   "5\nX\n",
                   12),
       "12", true, "X\n"},
      {"CR LF lines", "DATUM\r\n01.01.2000\r\nX\r\n", "01.01.2000", true, "X\n"},
      {"nothing", "POTE\n1 2\n", "0", false, ""},
  };
  for (const auto& c : cases) {
    Reading reading(six_lines + "NUM 6\n" + c.body);
    // Called only to move the reader past the first seven lines; the search then starts at the
    // case's body.
    read_node_width(reading.reader);
    EXPECT_EQ(find_time_step(reading.reader, c.timestep), c.found) << c.name;
    if (c.found) {
      // A successful search has consumed the label, so the next read must give the line right
      // after it.
      EXPECT_EQ(reading.next_line(), c.next) << c.name;
    }
  }
}

// Headers among the first seven lines are not seen.
TEST(TransientReader, HeaderLinesAreNotSearched) {
  Reading reading("DATUM\n01.01.2000\n3\n4\n5\n6\n7\nX\n");
  read_node_width(reading.reader);
  EXPECT_FALSE(find_time_step(reading.reader, "01.01.2000"));
}

TEST(TransientReader, DataTypeSearch) {
  struct Case {
    const char* name;
    std::string body;  // after the label line
    const char* type;
    bool found;
    std::string next;
  };
  // Types are compared over four characters, so "POTENTIAL" finds "POTE", while "PO" fails against
  // "PO\n" because the line end counts as the third. The check for a step header comes before the
  // comparison, so even a search for "DATUM" stops at that line without a match.
  const std::vector<Case> cases = {
      {"type", "FLUS\n1\nPOTE\n2\n", "POTE", true, "2\n"},
      {"long type", "POTE\n2\n", "POTENTIAL", true, "2\n"},
      {"short type vs line with end", "PO\n2\n", "PO", false, ""},
      {"short type vs last line", "PO", "PO", true, "<end>"},
      {"only in next time step", "FLUS\nZEIT\n1\nPOTE\n", "POTE", false, ""},
      {"next DATUM ends the step", "DATUM\n", "DATUM", false, ""},
      {"case matters", "pote\n", "POTE", false, ""},
      {"end of file", "FLUS\n", "POTE", false, ""},
  };
  for (const auto& c : cases) {
    // The body starts directly where the search does, so no header lines are put ahead of it and
    // the node width is not read.
    Reading reading(c.body);
    EXPECT_EQ(find_data_type(reading.reader, c.type), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(reading.next_line(), c.next) << c.name;
    }
  }
}

// Cuts one line without a file or reader, and returns just the records that were filled so that
// they compare directly with the expected list.
std::vector<Record> cut(const std::string& line, int width) {
  std::array<Record, records_per_line> records{};
  const std::size_t count = cut_record_line(Line{line.data(), line.size()}, width, records);
  return {records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(TransientReader, RecordLineColumns) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string line;
    int width;
    std::vector<Record> records;
  };
  // A line is cut by position into up to five pairs, each a node field of the given width and a
  // value field of ten characters; blanks do not separate fields. With width 6, "1234567
  // 1.0" gives node 123456, then the value field "7       1." read as 7, then node 0 from the
  // leftover "0" with no value, hence 0.0. A node field without a usable number ends the line,
  // dropping later pairs, whereas a missing or unreadable value still gives a record with 0.0.
  const std::vector<Case> cases = {
      {"full line",
       "     1  123.4567     21.2345E+02     3   -0.0010     4    5.0000     5   -6.5000\n",
       6,
       {{1, 123.4567}, {2, 123.45}, {3, -0.001}, {4, 5.0}, {5, -6.5}}},
      {"three records",
       "     1       1.0     2       2.0     3       3.0\n",
       6,
       {{1, 1.0}, {2, 2.0}, {3, 3.0}}},
      {"blank third node field",
       "     1       1.0     2       2.0             3.0     4       4.0\n",
       6,
       {{1, 1.0}, {2, 2.0}}},
      {"numbers fill their fields",
       "123456-1.234E+05654321-9.870E-10\n",
       6,
       {{123456, -1.234E+5}, {654321, -9.87E-10}}},
      {"node field boundary", "1234567       1.0\n", 6, {{123456, 7.0}, {0, 0.0}}},
      {"value field boundary", "     1123456789012\n", 6, {{1, 1234567890.0}, {12, 0.0}}},
      {"line end in a node field", "     1       1.0\n", 6, {{1, 1.0}}},
      {"width 8", "       1       1.5      22      -2.5\n", 8, {{1, 1.5}, {22, -2.5}}},
      {"width 0 gives nothing", "     1       1.0\n", 0, {}},
      {"negative width gives nothing", "     1       1.0\n", -5, {}},
      {"width beyond the line", "     1       1.0\n", 399, {{1, 0.0}}},
      {"value field empty", "     1\n", 6, {{1, 0.0}}},
      {"value field beyond line", "     1", 6, {{1, 0.0}}},
      {"value field not a number", "     1      POTE\n", 6, {{1, 0.0}}},
      {"value beyond double", "     1  1.0E+309\n", 6, {{1, inf}}},
      {"node beyond 64 bits", "99999999999999999999 1.0\n", 20, {}},
      {"NUL ends the content",
       std::string("     1       1.0\0    2       2.0\n", 33),
       6,
       {{1, 1.0}}},
      {"NUL inside a value",
       std::string("     1    12\0"
                   "345     2       2.0\n",
                   33),
       6,
       {{1, 12.0}}},
      {"500-digit fields",
       "     1" + std::string(500, '9'),
       6,
       {{1, 9999999999.0},
        {999999, 9999999999.0},
        {999999, 9999999999.0},
        {999999, 9999999999.0},
        {999999, 9999999999.0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut(c.line, c.width), c.records) << c.name;
  }
}

TEST(TransientReader, RecordBlock) {
  struct Case {
    const char* name;
    std::string body;
    int width;
    std::vector<Record> records;
  };
  // Whether a line belongs to the block and whether it gives records are separate questions. The
  // line holding only 1.5 starts with an integer after its blanks, so the block goes on, but its
  // first six columns are blank and it adds nothing; node 2 on the next line is still read. Width
  // 0 likewise passes over the lines without a record.
  const std::vector<Case> cases = {
      {"ends at next type",
       "     1       1.0     2       2.0\n     3       3.0\nFLUS\n     4       4.0\n",
       6,
       {{1, 1.0}, {2, 2.0}, {3, 3.0}}},
      {"ends at blank line", "     1       1.0\n\n     2       2.0\n", 6, {{1, 1.0}}},
      {"ends at end without line end",
       "     1       1.0\n     2       2.0",
       6,
       {{1, 1.0}, {2, 2.0}}},
      {"blank node field skips the line",
       "     1       1.0\n             1.5\n     2       2.0\n",
       6,
       {{1, 1.0}, {2, 2.0}}},
      {"ends at ZEIT", "     1       1.0\nZEIT\n     2       2.0\n", 6, {{1, 1.0}}},
      {"Ctrl-Z ends it", "     1       1.0\n\x1a     2       2.0\n", 6, {{1, 1.0}}},
      {"width 0 skips every line", "     1       1.0\n     2       2.0\n", 0, {}},
  };
  for (const auto& c : cases) {
    Reading reading(c.body);
    std::vector<Record> records;
    read_records(reading.reader, c.width, RecordValues::with_double,
                 [&](const Record& r) { records.push_back(r); });
    EXPECT_EQ(records, c.records) << c.name;
  }
}

// Walks a whole file the way the companion programs do: every time step,
// and in it every line; a line that does not begin with an integer starts a
// block whose records are then read. The trace shows what was met:
// "Z[label]" or "D[label]" per step, "#" per line outside any block, and
// "text(records)" per block.
std::string walk(const std::string& body, std::size_t capacity = min_reader_capacity) {
  TempSource file(six_lines + "NUM 6\n" + body);
  std::vector<char> block(capacity);
  LineReader reader = make_line_reader(file.get(), block);
  read_node_width(reader);
  std::string trace;
  TimeStep step;
  while (next_time_step(reader, step)) {
    // The content size keeps the line end but stops at a NUL, which is why traces show "0\n" in a
    // label and a bare "PO" for "PO\0TE\n".
    const std::string label(step.label.data, content_size(step.label));
    trace += (step.kind == TimeStepKind::datum ? "D[" : "Z[") + label + "]";
    Line line;
    // A null type accepts any line of the step, record lines included. The loop ends at the next
    // header, which stays available for next_time_step in the outer loop.
    while (next_data_type_line(reader, nullptr, line)) {
      if (is_record_line(line)) {
        trace += "#";
        continue;
      }
      trace += " " + std::string(line.data, content_size(line)) + "(";
      std::size_t count = 0;
      // Stops at the first line that is not a record line and leaves it to be read again, so the
      // inner loop meets the next type, or the outer one the next step. The width 6 matches the
      // "NUM 6" line written above.
      read_records(reader, 6, RecordValues::with_double, [&](const Record&) { ++count; });
      trace += std::to_string(count) + ")";
    }
    // Closes every step, so that one without any lines still shows up, as in "Z[1\n]|".
    trace += "|";
  }
  return trace;
}

TEST(TransientReader, WalkVisitsEveryStepAndBlock) {
  const std::string one = "     1       1.0\n";
  const std::string crlf = "     1       1.0\r\n";
  struct Case {
    const char* name;
    std::string body;
    std::string trace;
  };
  // The blank-line case shows a line in two roles: it ends the block of POTE and, not being a
  // record line, opens a block of its own with one record, giving " \n(1)". In the long-line case
  // the 2047 characters come back as one line, so the "ZEIT" behind them is seen at a line start
  // and counts as a header.
  const std::vector<Case> cases = {
      {"steps and blocks",
       "ZEIT\n0\nPOTE\n" + one + one + "FLUS\n" + one + "DATUM\n01.01.2000\nPOTE\n",
       "Z[0\n] POTE\n(2) FLUS\n(1)|D[01.01.2000\n] POTE\n(0)|"},
      {"lines before the first step are passed over", "x\n" + one + "ZEIT\n1\n", "Z[1\n]|"},
      {"a label is never a header", "DATUM\nZEIT\nPOTE\n" + one, "D[ZEIT\n] POTE\n(1)|"},
      {"the header that ends a block starts the next step",
       "ZEIT\n1\nPOTE\n" + one + "ZEIT\n2\nPOTE\n" + one, "Z[1\n] POTE\n(1)|Z[2\n] POTE\n(1)|"},
      {"CR LF: the header put back keeps its line end",
       "ZEIT\r\n1\r\nPOTE\r\n" + crlf + "DATUM\r\n01.01.2000\r\nX\r\n",
       "Z[1\n] POTE\n(1)|D[01.01.2000\n] X\n(0)|"},
      {"a blank line ends a block and starts one", "ZEIT\n1\nPOTE\n" + one + "\n" + one,
       "Z[1\n] POTE\n(1) \n(1)|"},
      {"record lines ahead of the first block", "ZEIT\n1\n" + one + one + "POTE\n",
       "Z[1\n]## POTE\n(0)|"},
      {"a piece of a long line is a line", "ZEIT\n1\n" + std::string(2047, 'x') + "ZEIT\n2\n",
       "Z[1\n] " + std::string(2047, 'x') + "(0)|Z[2\n]|"},
      {"NUL ends a line's content", std::string("ZEIT\n1\nPO\0TE\n", 13), "Z[1\n] PO(0)|"},
      {"Ctrl-Z ends the file", "ZEIT\n1\nPOTE\n" + one + "\x1aZEIT\n2\n", "Z[1\n] POTE\n(1)|"},
      {"a header as the last line is no step", "ZEIT\n1\nPOTE\nZEIT", "Z[1\n] POTE\n(0)|"},
      {"last block without a line end", "ZEIT\n1\nPOTE\n     1       1.0", "Z[1\n] POTE\n(1)|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walk(c.body), c.trace) << c.name;
    // The same walk with a larger block must give the same trace, so results, including the split
    // after 2047 characters, may not depend on the buffer size.
    EXPECT_EQ(walk(c.body, std::size_t{64} * 1024), c.trace) << c.name;
  }
}

// A data-type search that meets the next header leaves it for the time-step
// search, so one pass takes one type out of every step.
TEST(TransientReader, TypeSearchLeavesTheNextHeader) {
  Reading reading(six_lines + "NUM 6\nZEIT\r\n1\r\nFLUS\r\nDATUM\r\n02.01.2000\r\nPOTE\r\n" +
                  "     7       1.0\r\nZEIT\r\n3\r\n");
  read_node_width(reading.reader);
  TimeStep step;
  ASSERT_TRUE(next_time_step(reading.reader, step));
  Line line;
  // No POTE in the first step: the search passes FLUS, meets DATUM and fails, but the header must
  // still be there for the next call.
  EXPECT_FALSE(next_data_type_line(reading.reader, "POTE", line));
  // An assertion rather than an expectation, since the checks on the step mean nothing if none was
  // found.
  ASSERT_TRUE(next_time_step(reading.reader, step));
  EXPECT_EQ(step.kind, TimeStepKind::datum);
  EXPECT_EQ(std::string(step.label.data, step.label.size), "02.01.2000\n");
  EXPECT_TRUE(find_data_type(reading.reader, "POTE"));
  std::vector<Record> records;
  read_records(reading.reader, 6, RecordValues::with_double,
               [&](const Record& r) { records.push_back(r); });
  // The outer parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(records, (std::vector<Record>{{7, 1.0}}));
  // Reading the records ran up to this ZEIT, so finding it here shows that read_records also
  // leaves a header in place.
  ASSERT_TRUE(next_time_step(reading.reader, step));
  EXPECT_EQ(std::string(step.label.data, step.label.size), "3\n");
  EXPECT_FALSE(next_time_step(reading.reader, step));
}

}  // namespace
}  // namespace rivlok
