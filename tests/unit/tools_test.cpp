// The pieces of the companion programs: arguments for steps, shadowing
// beyond the tables' capacity, listed values, the summary.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "info/listing_output.h"
#include "info/summary.h"
#include "net/fixed_format.h"
#include "system/files.h"
#include "temp_source.h"
#include "text/ascii_number.h"
#include "text/quick_fields.h"
#include "transient/listing.h"
#include "transient/step_arguments.h"
#include "value_text.h"

namespace rivlok {
namespace {

using testing::TempSource;
using testing::value_text;

TEST(StepArguments, ArgumentForEachLabel) {
  struct Case {
    TimeStepKind kind;
    std::string label;     // the label piece as read
    const char* argument;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {TimeStepKind::datum, "01.01.2000\n", "01.01.2000"},
      {TimeStepKind::datum, "01.01.2000 12:00\n", "01.01.2000"},
      {TimeStepKind::datum, "1.1.2000\n", "1.1.2000\n"},  // shorter: the line end must match too
      {TimeStepKind::datum, "1.1.2000", "1.1.2000"},
      {TimeStepKind::datum,
       std::string("01.0\0"
                   "1.2000\n",
                   12),
       "01.0"},
      {TimeStepKind::zeit, "12.500\n", "12.5"},
      {TimeStepKind::zeit, "1.25E+01\n", "12.5"},
      {TimeStepKind::zeit, "  -0\n", "-0"},
      {TimeStepKind::zeit, "0.30000000000000004\n", "0.30000000000000004"},
      {TimeStepKind::zeit, "1e999\n", "1e999"},
      {TimeStepKind::zeit, "-1e999\n", "-1e999"},
      {TimeStepKind::zeit, "1e-320\n", "1e-320"},
      {TimeStepKind::zeit, "1.5D+01\n", "1.5"},
      {TimeStepKind::zeit, "abc\n", nullptr},
  };
  for (const auto& c : cases) {
    TimeStep step;
    step.kind = c.kind;
    step.label = Line{c.label.data(), c.label.size()};
    const StepArgument argument = natural_argument(step);
    ASSERT_EQ(argument.exists, c.argument != nullptr) << c.label;
    if (c.argument != nullptr) {
      EXPECT_STREQ(argument.text.data(), c.argument) << c.label;
      // The converter's own comparison takes the step with it.
      EXPECT_TRUE(label_matches(step, read_time_step_argument(argument.text.data()))) << c.label;
    }
  }
}

// A file of many steps, written to a temporary folder, listed.
struct ListedFile {
  std::filesystem::path path;
  std::vector<StepListing> steps;
  std::vector<BlockListing> blocks;
  std::uint64_t progresses = 0;  // the sink's progress calls

  explicit ListedFile(const std::string& bytes)
      : path(std::filesystem::temp_directory_path() /
             ("rivlok_tools_test_" + std::to_string(std::random_device{}()) + ".tra")) {
    std::ofstream(path, std::ios::binary) << bytes;
    static ListingStore store;
    static std::vector<char> block(std::size_t{128} * 1024);
    store.steps = StepTable{};
    const std::string name = path.string();
    SystemError error;
    std::FILE* file = open_source(name.c_str(), error);
    LineReader reader = make_line_reader(file, block);
    ListingSink sink;
    sink.context = this;
    sink.source = [](void*, const SourceListing&) {};
    sink.step = [](void* c, const StepListing& s) {
      static_cast<ListedFile*>(c)->steps.push_back(s);
    };
    sink.block = [](void* c, const BlockListing& b) {
      static_cast<ListedFile*>(c)->blocks.push_back(b);
    };
    sink.step_end = [](void*, const StepListing&) {};
    sink.progress = [](void* c) { ++static_cast<ListedFile*>(c)->progresses; };
    list_source(reader, store, sink);
    static_cast<void>(std::fclose(file));
  }
  ListedFile(const ListedFile&) = delete;
  ListedFile& operator=(const ListedFile&) = delete;
  ~ListedFile() { std::filesystem::remove(path); }
};

const std::string head = "1\n2\n3\n4\n5\n6\nNUM 6\n";

// Many distinct labels (past 2^16, where a table of fixed size would end):
// every repeat is found, in one reading of the file, and DATUM labels are
// found by ZEIT arguments and the other way round.
TEST(StepArguments, ShadowingAmongManyLabels) {
  std::string bytes = head;
  const std::uint64_t distinct = (std::uint64_t{1} << 17U) + 100;
  for (std::uint64_t i = 1; i <= distinct; ++i) {
    bytes += "ZEIT\n" + std::to_string(i) + "\n";
  }
  bytes += "ZEIT\n" + std::to_string(distinct - 50) + "\n";
  bytes += "ZEIT\n5\n";
  bytes += "DATUM\n7\n";         // only "7\n" picks it, and 7 is taken by ZEIT 7
  bytes += "ZEIT\n999999999\n";  // new
  ListedFile listed(bytes);
  ASSERT_EQ(listed.steps.size(), distinct + 4);
  EXPECT_EQ(listed.steps[distinct].shadow.shadow, Shadow::earlier);
  EXPECT_EQ(listed.steps[distinct].shadow.step, distinct - 50);
  EXPECT_EQ(listed.steps[distinct + 1].shadow.shadow, Shadow::earlier);
  EXPECT_EQ(listed.steps[distinct + 1].shadow.step, 5U);
  EXPECT_EQ(listed.steps[distinct + 2].shadow.shadow, Shadow::earlier);
  EXPECT_EQ(listed.steps[distinct + 2].shadow.step, 7U);
  EXPECT_EQ(listed.steps[distinct + 3].shadow.shadow, Shadow::none);
}

TEST(StepArguments, DatesAndTimesShadowEachOther) {
  ListedFile listed(head + "DATUM\n12.5\nZEIT\n12.5\nZEIT\n1.01\nDATUM\n01.01.2000\nDATUM\n" +
                    "12.5\nZEIT\n1.25e1\n");
  ASSERT_EQ(listed.steps.size(), 6U);
  // DATUM "12.5\n" needs the line end in its argument; ZEIT 12.5's argument
  // "12.5" does not match it.
  EXPECT_EQ(listed.steps[1].shadow.shadow, Shadow::none);
  // "01.01.2000" reads as the number 1.01: ZEIT 1.01 comes first.
  EXPECT_EQ(listed.steps[3].shadow.shadow, Shadow::earlier);
  EXPECT_EQ(listed.steps[3].shadow.step, 3U);
  EXPECT_EQ(listed.steps[4].shadow.step, 1U);
  EXPECT_EQ(listed.steps[5].shadow.step, 2U);
}

// Four letters for i, distinct for every i below 26^4.
std::string type_name(std::size_t i) {
  std::string name;
  for (int k = 0; k < 4; ++k, i /= 26) {
    name += static_cast<char>('A' + i % 26);
  }
  return name;
}

// More distinct block starts in a step than the table keeps; a record line
// shadows a block of blanks.
TEST(StepArguments, BlockShadowingBeyondTheTable) {
  std::string bytes = head + "ZEIT\n0\n";
  for (std::size_t i = 0; i < block_table_limit + 10; ++i) {
    bytes += type_name(i) + "\n";
  }
  bytes += type_name(0) + "\n";                      // kept
  bytes += type_name(block_table_limit + 5) + "\n";  // not kept
  bytes += "ZEIT\n1\n     1       1.0\n    x\n";
  ListedFile listed(bytes);
  const std::size_t n = listed.blocks.size();
  ASSERT_EQ(n, block_table_limit + 13);
  EXPECT_EQ(listed.blocks[n - 3].shadow, Shadow::earlier);
  EXPECT_EQ(listed.blocks[n - 3].shadow_line, 10U);
  EXPECT_EQ(listed.blocks[n - 2].shadow, Shadow::unknown);
  EXPECT_EQ(listed.blocks[n - 1].shadow, Shadow::earlier);
  EXPECT_EQ(listed.blocks[n - 1].shadow_line, listed.blocks[n - 1].line - 1);
}

// A run of record lines of the same start is noted once, in each step
// anew: a block of blanks after them is shadowed by the first of them.
TEST(StepArguments, RecordLinesShadowInEachStep) {
  const std::string records = "     1       1.0\n     2       2.0\n    x\n";
  ListedFile listed(head + "ZEIT\n0\nPOTE\n" + records + "ZEIT\n1\nPOTE\n" + records);
  ASSERT_EQ(listed.blocks.size(), 4U);
  EXPECT_EQ(listed.blocks[1].shadow, Shadow::earlier);
  EXPECT_EQ(listed.blocks[1].shadow_line, 11U);
  EXPECT_EQ(listed.blocks[3].shadow, Shadow::earlier);
  EXPECT_EQ(listed.blocks[3].shadow_line, 17U);
}

// The first record line of blank first columns (a type key that a later
// block's type can find) at every place in runs of common record lines read
// at once, their line ends all LF, all CR LF or mixed: the block found by
// that key is shadowed by that line. Around it, lines of five-digit nodes
// (keys holding digits, never kept).
TEST(StepArguments, RecordLineKeysAtEveryPlaceOfARun) {
  const std::string wide =
      " 123451.0000E+00 123460.0000E+00 123471.0000E+00 123481.0000E+00 123491.0000E+00";
  const std::string blank =
      "     1    1.0000     2    2.0000     3    3.0000     4    4.0000     5    5.0000";
  for (const int ends : {0, 1, 2}) {
    for (std::size_t place = 0; place < 300; place += place < 40 ? 1 : 37) {
      SCOPED_TRACE(std::to_string(ends) + " " + std::to_string(place));
      std::string bytes = head + "ZEIT\n0\nPOTE\n";
      for (std::size_t i = 0; i < 400; ++i) {
        bytes += i >= place && i % 3 == place % 3 ? blank : wide;
        bytes += ends == 0 || (ends == 2 && (i * 7) % 5 < 2) ? "\n" : "\r\n";
      }
      bytes += "    x\n";
      const ListedFile listed(bytes);
      ASSERT_EQ(listed.blocks.size(), 2U);
      EXPECT_EQ(listed.blocks[0].records, 2000U);
      EXPECT_EQ(listed.blocks[1].shadow, Shadow::earlier);
      EXPECT_EQ(listed.blocks[1].shadow_line, 11 + place);
    }
  }
}

// The sink hears of progress once for every 2^16 lines, whether they are
// read one at a time or in runs of common record lines.
TEST(StepArguments, ProgressEvery65536Lines) {
  const std::string line =
      "     1    1.0000     2    2.0000     3    3.0000     4    4.0000     5    5.0000\n";
  for (const std::size_t records_lines :
       {std::size_t{65536 * 2 - 11}, std::size_t{65536 * 2 - 10}}) {
    std::string bytes = head + "ZEIT\n0\nPOTE\n";
    for (std::size_t i = 0; i < records_lines; ++i) {
      bytes += line;
    }
    const ListedFile listed(bytes);
    // 10 lines before the record lines: the last counted is 10 + records_lines.
    EXPECT_EQ(listed.progresses, (10 + records_lines) >> 16U) << records_lines;
  }
}

// ---- the written listing

struct WriterOptions {
  bool json = false;
  bool brief = false;
  std::size_t memory_limit = HeldOutput{}.memory_limit;
};

// The whole listing of bytes as rivlok-info writes it.
std::string written_listing(const std::string& bytes, const WriterOptions& options,
                            bool* held_fine = nullptr) {
  TempSource source(bytes);
  TempSource out("");
  static ListingStore store;
  store.steps = StepTable{};
  static std::vector<char> block(min_reader_capacity);
  auto writer = std::make_unique<ListingWriter>();
  writer->stream = out.get();
  writer->json = options.json;
  writer->brief = options.brief;
  writer->source_path = "in.tra";
  writer->held.memory_limit = options.memory_limit;
  LineReader reader = make_line_reader(source.get(), block);
  const ListingTotals totals = list_source(reader, store, make_listing_sink(*writer));
  const bool fine = finish_listing(*writer, totals);
  if (held_fine != nullptr) {
    *held_fine = fine;
  }
  static_cast<void>(std::fflush(out.get()));
  std::rewind(out.get());
  std::string text;
  for (int c = std::fgetc(out.get()); c != EOF; c = std::fgetc(out.get())) {
    text += static_cast<char>(c);
  }
  return text;
}

std::string many_steps() {
  std::string bytes = head;
  for (int i = 0; i < 300; ++i) {
    bytes += (i % 3 == 0 ? "DATUM\n0" : "ZEIT\n") + std::to_string(i) + "\nPOTE\n" +
             "     1       1.0     2      -2.5\nFLUS\n     3       3.0\n";
  }
  return bytes;
}

// The steps' part is held until the summary is written: past the memory
// limit in a temporary file, with the same bytes as from memory.
TEST(ListingOutput, HeldInATemporaryFilePastTheLimit) {
  const std::string bytes = many_steps();
  for (const bool json : {false, true}) {
    for (const bool brief : {false, true}) {
      const std::string in_memory = written_listing(bytes, WriterOptions{json, brief});
      bool fine = false;
      const std::string spilt = written_listing(bytes, WriterOptions{json, brief, 100}, &fine);
      EXPECT_TRUE(fine);
      EXPECT_GT(in_memory.size(), std::size_t{64} * 1024 / (brief ? 4 : 1));
      EXPECT_EQ(spilt, in_memory) << json << brief;
    }
  }
  const std::string text = written_listing(bytes, WriterOptions{});
  EXPECT_EQ(text.find("time steps: 300 (200 ZEIT, 100 DATUM)\n"), text.find("time steps:"));
  EXPECT_NE(text.find("data types: \"POTE\" in 300 steps, \"FLUS\" in 300 steps\n"),
            std::string::npos);
  EXPECT_LT(text.find("records: 900 in 600 data-type blocks\n"), text.find("\nstep 1 "));
}

// A steps' part that cannot be held is reported; the summary is written.
TEST(ListingOutput, HeldOutputThatCannotBeWritten) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("rivlok_held_" + std::to_string(std::random_device{}()));
  { std::ofstream(path, std::ios::binary) << "x"; }
  TempSource source(many_steps());
  TempSource out("");
  static ListingStore store;
  store.steps = StepTable{};
  static std::vector<char> block(min_reader_capacity);
  auto writer = std::make_unique<ListingWriter>();
  writer->stream = out.get();
  writer->held.memory_limit = 0;
  writer->held.spill = std::fopen(path.string().c_str(), "rb");  // writes to it fail
  ASSERT_NE(writer->held.spill, nullptr);
  LineReader reader = make_line_reader(source.get(), block);
  const ListingTotals totals = list_source(reader, store, make_listing_sink(*writer));
  EXPECT_FALSE(finish_listing(*writer, totals));
  EXPECT_NE(writer->held.error, 0);
  EXPECT_EQ(writer->held.spill, nullptr);
  EXPECT_GT(std::ftell(out.get()), 0);
  std::filesystem::remove(path);
}

// Steps and blocks whose shadowing is unknown say so, in every form.
TEST(ListingOutput, UnknownShadowing) {
  auto writer = std::make_unique<ListingWriter>();
  TempSource out("");
  writer->stream = out.get();
  const ListingSink sink = make_listing_sink(*writer);
  const std::string label = "12.5\n";
  StepListing step;
  step.ordinal = 1;
  step.kind = TimeStepKind::zeit;
  step.label = Line(label.data(), label.size());
  step.has_time = true;
  step.time = 12.5;
  step.argument.text = {'1', '2', '.', '5'};
  step.argument.exists = true;
  step.shadow.shadow = Shadow::unknown;
  BlockListing block;
  block.text = "POTE";
  block.text_size = 4;
  block.type = {'P', 'O', 'T', 'E'};
  block.type_size = 4;
  block.shadow = Shadow::unknown;
  std::string all;
  for (const bool json : {false, true}) {
    for (const bool brief : {false, true}) {
      writer->json = json;
      writer->brief = brief;
      writer->size = 0;
      sink.step(sink.context, step);
      sink.block(sink.context, block);
      sink.step_end(sink.context, step);
      all.append(writer->buffer.data(), writer->size).append("|");
      writer->size = 0;
    }
  }
  EXPECT_EQ(all,
            "\nstep 1  ZEIT \"12.5\"  time 12.5  line 0\n"
            "  argument \"12.5\" (whether an earlier step takes it is unknown)\n"
            "      line  type      records  nodes, values\n"
            "         0  \"POTE\"          0  (shadowing unknown)\n|"
            "\n     1  ZEIT   \"12.5\"  argument \"12.5\" (shadowing unknown)  types: none\n|"
            "\n    {\"step\": 1, \"keyword\": \"ZEIT\", \"label\": \"12.5\", \"time\": 12.5, "
            "\"time_text\": \"12.5\", \"line\": 0,\n"
            "     \"argument\": \"12.5\", \"shadowed_by\": null, \"shadowing_unknown\": true,\n"
            "     \"blocks\": [\n"
            "       {\"line\": 0, \"type\": \"POTE\", \"shadowed_by_line\": null, "
            "\"shadowing_unknown\": true, \"records\": 0,\n"
            "        \"node_min\": null, \"node_max\": null, \"value_min\": null, \"value_max\": "
            "null,\n        \"value_min_text\": null, \"value_max_text\": null,\n"
            "        \"header_line\": \"POTE\"}\n     ], \"types\": []}|"
            "\n    {\"step\": 1, \"keyword\": \"ZEIT\", \"label\": \"12.5\", \"time\": 12.5, "
            "\"time_text\": \"12.5\", \"line\": 0,\n"
            "     \"argument\": \"12.5\", \"shadowed_by\": null, \"shadowing_unknown\": true, "
            "\"types\": []}|");
}

// The summary counts the first 4096 types and says when there were more; a
// type counts once per step, for the block the converter selects.
TEST(ListingOutput, SummaryTypes) {
  FileSummary summary;
  BlockListing block;
  block.records = 1;
  block.type_size = 4;
  for (std::size_t i = 0; i <= max_summary_types; ++i) {
    const std::string name = type_name(i);
    std::copy(name.begin(), name.end(), block.type.begin());
    EXPECT_EQ(add_block(summary, block), true);
  }
  EXPECT_FALSE(summary.types_complete);
  ASSERT_EQ(summary.types.size(), max_summary_types);
  const std::string first = type_name(0);
  std::copy(first.begin(), first.end(), block.type.begin());
  EXPECT_TRUE(add_block(summary, block));
  EXPECT_EQ(summary.types[0].steps, 2U);
  block.shadow = Shadow::earlier;
  EXPECT_FALSE(add_block(summary, block));
  block.shadow = Shadow::none;
  block.records = 0;
  EXPECT_FALSE(add_block(summary, block));
  EXPECT_EQ(summary.types[0].steps, 2U);
  EXPECT_EQ(summary.records, max_summary_types + 3);
  EXPECT_EQ(summary.blocks, max_summary_types + 4);
}

// Earlier labels made to take every spelling that is tried, one after the
// other: each spelling given picks the step until there are none left to
// try, and then the step's shadowing is unknown, not claimed.
TEST(StepArguments, EverySpellingTaken) {
  struct Case {
    TimeStepKind kind;   // of the step whose spellings are taken
    std::string label;   // its label
    TimeStepKind taker;  // the kind of the labels that take them
  };
  const std::vector<Case> cases = {
      {TimeStepKind::zeit, "0.30000000000000004\n", TimeStepKind::datum},
      {TimeStepKind::zeit, "-1.2345678901234567e-300\n", TimeStepKind::datum},
  };
  for (const Case& c : cases) {
    StepTable table;
    std::uint64_t ordinal = 0;
    const TimeStep step{c.kind, Line(c.label.data(), c.label.size())};
    std::vector<std::string> given;
    for (;;) {
      StepTable probe = table;
      const StepChoice choice = choose_step_argument(probe, ordinal + 1, step);
      ASSERT_TRUE(choice.argument.exists);
      if (choice.shadow.shadow == Shadow::unknown) {
        break;
      }
      ASSERT_EQ(choice.shadow.shadow, Shadow::none) << c.label;
      const std::string argument = choice.argument.text.data();
      // It picks the step, and no earlier label (all made from earlier
      // arguments) takes it.
      ASSERT_TRUE(label_matches(step, read_time_step_argument(argument.c_str()))) << argument;
      ASSERT_LT(given.size(), max_spellings_tried + 1) << c.label;
      given.push_back(argument);
      // A label that takes it: the text itself (a NUL after a short one, so
      // that no line end is part of it), or its number.
      const std::string taker = argument.size() < 10 ? argument + '\0' : argument;
      const TimeStep taking{c.taker, Line(taker.data(), taker.size())};
      ASSERT_EQ(label_matches(taking, read_time_step_argument(argument.c_str())), true) << argument;
      choose_step_argument(table, ++ordinal, taking);
    }
    // (Spellings that share their first ten characters are taken by one
    // label, so fewer labels than spellings tried are needed.)
    EXPECT_GT(given.size(), 50U) << c.label;
    std::sort(given.begin(), given.end());
    EXPECT_EQ(std::adjacent_find(given.begin(), given.end()), given.end());
  }
}

// The table keeps a step's ordinal beside its key, up to 2^42 - 1: the
// largest comes back whole for either kind of key, and one beyond it is out
// of memory (a table of that many steps could never be held).
TEST(StepArguments, LargestOrdinalKept) {
  constexpr std::uint64_t largest = (std::uint64_t{1} << 42U) - 1;
  struct Case {
    TimeStepKind kind;
    std::array<std::string, 3> labels;
  };
  const std::vector<Case> cases = {
      {TimeStepKind::datum, {"01.01.2000\n", "02.01.2000\n", "03.01.2000\n"}},
      {TimeStepKind::zeit, {"3.5\n", "12.5\n", "7\n"}},
  };
  for (const Case& c : cases) {
    StepTable table;
    const auto step = [&c](std::size_t i) {
      return TimeStep{c.kind, Line(c.labels.at(i).data(), c.labels.at(i).size())};
    };
    EXPECT_EQ(choose_step_argument(table, largest - 1, step(0)).shadow.shadow, Shadow::none);
    EXPECT_EQ(choose_step_argument(table, largest, step(1)).shadow.shadow, Shadow::none);
    const StepChoice first = choose_step_argument(table, 1, step(0));
    const StepChoice second = choose_step_argument(table, 2, step(1));
    EXPECT_EQ(first.shadow.shadow, Shadow::earlier);
    EXPECT_EQ(first.shadow.step, largest - 1);
    EXPECT_EQ(second.shadow.shadow, Shadow::earlier);
    EXPECT_EQ(second.shadow.step, largest);
    EXPECT_THROW(choose_step_argument(table, largest + 1, step(2)), std::bad_alloc);
  }
}

// A DATUM label whose ten characters go on as a number: ZEIT labels of that
// number and of it with 1 to 5000 after it take the first 4096 texts tried (then the
// step is unknown); up to 4000 they leave one free.
TEST(StepArguments, EveryDigitTaken) {
  for (const int taken : {4000, 5000}) {
    StepTable table;
    std::uint64_t ordinal = 0;
    for (int n = 0; n <= taken; ++n) {  // 0: the ten characters themselves
      const std::string label = "1234567890" + (n == 0 ? "" : std::to_string(n)) + "\n";
      choose_step_argument(table, ++ordinal,
                           TimeStep{TimeStepKind::zeit, Line(label.data(), label.size())});
    }
    const std::string label = "1234567890\n";
    const TimeStep step{TimeStepKind::datum, Line(label.data(), label.size())};
    const StepChoice choice = choose_step_argument(table, ++ordinal, step);
    EXPECT_EQ(choice.shadow.shadow, taken == 4000 ? Shadow::none : Shadow::unknown);
    if (taken == 4000) {
      EXPECT_STREQ(choice.argument.text.data(), "12345678904001");
    }
  }
}

// Texts from the file in the text listing and in JSON: controls escaped,
// quote and backslash too, other bytes as characters; the summary says
// when there were more types than it counts.
TEST(ListingOutput, TextsEscaped) {
  std::string bytes = head + "ZEIT\n1\t\r \n" + std::string("P\"\\\x01\t\r\xff\x7f", 8) + "\n" +
                      "     1       1.0\n";
  for (std::size_t i = 0; i <= max_summary_types; ++i) {
    bytes += "ZEIT\n" + std::to_string(i + 2) + "\n" + type_name(i) + "\n     1       1.0\n";
  }
  const std::string text = written_listing(bytes, WriterOptions{});
  EXPECT_NE(text.find("data types: \"P\\\"\\\\\\u0001\" in 1 step, \"AAAA\" in 1 step"),
            std::string::npos);
  EXPECT_NE(text.find(" in 1 step, and more (not counted)\n"), std::string::npos);
  EXPECT_NE(text.find("\nstep 1  ZEIT \"1\\t\\r \"  time 1  line 8\n"), std::string::npos);
  EXPECT_NE(text.find("\"P\\\"\\\\\\u0001\"          1  1 to 1, 1.000000 to 1.000000\n"),
            std::string::npos);
  const std::string json = written_listing(bytes, WriterOptions{true});
  EXPECT_NE(json.find("\"header_line\": \"P\\\"\\\\\\u0001\\t\\rÿ\\u007f\"}"), std::string::npos);
  EXPECT_NE(json.find("\"types_complete\": false"), std::string::npos);
}

// Value fields whose texts are hard to order: negatives that round to zero,
// negative zeros, ties, values that the quick reader leaves to the double
// (exactly half a millionth past one, 10^9 and more, infinite), 10^7 and
// more, and the edge of the values kept in millionths (10^10).
const std::vector<std::string> hard_values = {
    "-0.0000001", "-4.9E-7",    "-0.0000004", "-0.0",      "0.0",        "0",
    "+0.0000004", "-5.0E-7",    "5E-7",       "0.0000005", "0.0000006",  "-0.0000006",
    "1.2345675",  "1.6549565",  "1.654957",   "1.6549564", "12345678.9", "-9876543.2",
    "1.5E+08",    "150000000",  "-2.5e9",     "999999999", "9999999999", "1.0E10",
    "-1.0e10",    "-9.9999e+9", "1E15",       "-3E+300",   "1e999",      "-1e999"};

// The order keys agree with the order of the values wherever their texts
// differ, and are equal exactly where the texts are; a record read quickly
// (its rounding known) gets the key and text of the same record read with
// its double.
TEST(ListedValues, OrderedAsTheirTexts) {
  std::vector<double> values;
  std::vector<std::int64_t> keys;
  std::vector<std::string> texts;
  ValueShapes shapes;
  for (const std::string& field : hard_values) {
    SCOPED_TRACE(field);
    Record slow;
    ASSERT_TRUE(read_real(field.data(), field.data() + field.size(), slow.value));
    const ListedValue listed = listed_value(slow);
    EXPECT_EQ(value_text(listed), value_text(slow.value));
    const std::string padded = std::string(10 - field.size(), ' ') + field;
    if (QuickValue quick;
        read_value_field_quickly<RecordValues::for_ranges>(padded.data(), quick, shapes)) {
      Record fast;
      fast.state = ValueState::rounded;
      fast.rounded = quick.rounded;
      EXPECT_EQ(listed_value(fast), listed);
      EXPECT_EQ(order_key(listed_value(fast)), order_key(listed));
    }
    values.push_back(slow.value);
    keys.push_back(order_key(listed));
    texts.push_back(value_text(listed));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      SCOPED_TRACE(hard_values[i] + " " + hard_values[j]);
      EXPECT_EQ(keys[i] == keys[j], texts[i] == texts[j]);
      if (texts[i] != texts[j]) {
        EXPECT_EQ(keys[i] < keys[j], values[i] < values[j]);
      }
    }
  }
}

// The smallest and largest value of a block as the listing gives them, from
// full record lines (read quickly) and a short one (read with the double).
TEST(ListedValues, BlockRanges) {
  struct Case {
    std::vector<std::string> values;
    const char* min;
    const char* max;
  };
  const std::vector<Case> cases = {
      {{"-0.0000001", "0.0", "-0.0"}, "-0.000000", "0.000000"},
      {{"-0.0", "0.0"}, "0.000000", "0.000000"},
      {{"-4.9E-7", "-0.0000004"}, "-0.000000", "-0.000000"},
      {{"-0.0000001", "-5.0E-7", "-0.0000006"}, "-0.000001", "-0.000000"},
      {{"1.6549565", "1.654956", "1.6549564"}, "1.654956", "1.654956"},
      {{"12345678.9", "1.5E+08", "-9876543.2"}, "-9876543.200000", "150000000.000000"},
      {{"1e999", "-2.5e9", "1E15"}, "-2500000000.000000", "1.#INF00"},
      {{"9999999999", "1.0E10"}, "9999999999.000000", "10000000000.000000"},
      {{"-1.0e10", "-9.9999e+9"}, "-10000000000.000000", "-9999900000.000000"},
  };
  std::string bytes = head + "ZEIT\n0\n";
  for (const Case& c : cases) {
    bytes += "TYPE\n";
    const auto record = [&](std::size_t i) {
      const std::string node = std::to_string(i + 1);
      const std::string& value = c.values[i % c.values.size()];
      std::string text(6 - node.size(), ' ');
      text.append(node).append(10 - value.size(), ' ').append(value);
      return text;
    };
    for (std::size_t i = 0; i < 5; ++i) {
      bytes += record(i);
    }
    bytes += "\n" + record(5) + record(6) + "\n";
  }
  const ListedFile listed(bytes);
  ASSERT_EQ(listed.blocks.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listed.blocks[i].records, 7U);
    EXPECT_EQ(listed.blocks[i].node_min, 1);
    EXPECT_EQ(listed.blocks[i].node_max, 7);
    EXPECT_EQ(value_text(listed.blocks[i].value_min), cases[i].min);
    EXPECT_EQ(value_text(listed.blocks[i].value_max), cases[i].max);
  }
}

// A block's ranges whatever way each line is read: full lines of the common
// shapes, lines with a field the common way leaves to the exact one (more
// digits, a larger exponent, trailing blanks), LF and CR LF, node widths
// where full lines are read in one go (up to 8) and beyond. The smallest and
// largest value and node stand in each kind of line in turn; the expected
// texts come from each field read on its own.
TEST(ListedValues, BlockRangesAcrossLineKinds) {
  const std::vector<std::string> common = {"-3.688E+02", "5.7525E+01", " 0.1234567", "   1234.56",
                                           "-9.069E-02"};
  const std::vector<std::string> exact = {"0.12345678", "1.5E-123  ", "1.5       ", "-7.25E-023",
                                          "  -1.0E-99"};
  for (const int width : {2, 6, 8, 9}) {
    for (const char* const line_end : {"\n", "\r\n"}) {
      for (std::size_t extreme_line = 0; extreme_line < 3; ++extreme_line) {
        SCOPED_TRACE(std::to_string(width) + " " + std::to_string(extreme_line) +
                     (line_end[0] == '\r' ? " CR LF" : " LF"));
        std::string bytes = "1\n2\n3\n4\n5\n6\nNUM " + std::to_string(width) + "\nZEIT\n0\nTYPE\n";
        double min = 0.0;
        double max = 0.0;
        std::int64_t node = 1;
        for (std::size_t line = 0; line < 3; ++line) {
          for (std::size_t k = 0; k < 5; ++k, ++node) {
            std::string value = line == 1 ? exact[k] : common[k];
            if (line == extreme_line && k == 2) {
              value = line == 1 ? "-9.9E+099 " : "-9.99E+09";
            } else if (line == extreme_line && k == 4) {
              value = line == 1 ? "9.9E+0099" : "9.99E+09";
            }
            value.insert(0, 10 - value.size(), ' ');
            // Nodes 1 to 15, but the first line's first node the largest.
            const std::int64_t number = node == 1 ? 99 : node;
            const std::string digits = std::to_string(number);
            bytes.append(static_cast<std::size_t>(width) - digits.size(), ' ');
            bytes += digits;
            bytes += value;
            double read = 0.0;
            ASSERT_TRUE(read_real(value.data(), value.data() + value.size(), read)) << value;
            min = node == 1 ? read : std::min(min, read);
            max = node == 1 ? read : std::max(max, read);
          }
          bytes += line_end;
        }
        bytes += "NEXT\n";
        const ListedFile listed(bytes);
        ASSERT_EQ(listed.blocks.size(), 2U);
        const BlockListing& block = listed.blocks[0];
        EXPECT_EQ(block.records, 15U);
        EXPECT_EQ(block.node_min, 2);
        EXPECT_EQ(block.node_max, 99);
        EXPECT_EQ(value_text(block.value_min), value_text(min));
        EXPECT_EQ(value_text(block.value_max), value_text(max));
      }
    }
  }
}

}  // namespace
}  // namespace rivlok
