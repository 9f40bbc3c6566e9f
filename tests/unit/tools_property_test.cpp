// The listing and the split checked against the converter on random files:
// for every step and block the listing names, the converter run with the
// listed arguments takes exactly the listed step and finds exactly the listed
// record count, node range and value range; every file the split writes holds
// the bytes the converter writes for that step. Which step an argument picks
// comes from a plain line-at-a-time reference, not from the walker.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "info/listing_output.h"
#include "net/fixed_format.h"
#include "net/net_writer.h"
#include "output_capture.h"
#include "split/split_steps.h"
#include "system/files.h"
#include "temp_source.h"
#include "text/ascii_number.h"
#include "transient/listing.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"
#include "value_text.h"

namespace rivlok {
namespace {

// A source file opened for reading; nullptr when it cannot be.
std::FILE* open_read(const std::string& path) {
  SystemError error;
  return open_source(path.c_str(), error);
}

using testing::OutputCapture;
using testing::TempSource;
using testing::value_text;

struct ListedBlock {
  BlockListing block;
  std::string type;
};

struct ListedStep {
  StepListing step;
  std::vector<ListedBlock> blocks;
};

struct Collected {
  std::vector<ListedStep> steps;
};

ListingSink collecting_sink(Collected& collected) {
  ListingSink sink;
  sink.context = &collected;
  sink.source = [](void*, const SourceListing&) {};
  sink.step = [](void* c, const StepListing& step) {
    auto& steps = static_cast<Collected*>(c)->steps;
    steps.push_back(ListedStep{step, {}});
    steps.back().step.label = Line{};  // not valid beyond the call
  };
  sink.block = [](void* c, const BlockListing& block) {
    ListedBlock listed{block, std::string(block.type.data(), block.type_size)};
    listed.block.text = nullptr;
    static_cast<Collected*>(c)->steps.back().blocks.push_back(listed);
  };
  sink.step_end = [](void*, const StepListing&) {};
  return sink;
}

std::vector<char> block(min_reader_capacity);
ListingStore store;

Collected list_file(const std::string& path) {
  std::FILE* file = open_read(path);
  EXPECT_NE(file, nullptr);
  store.steps = StepTable{};
  LineReader reader = make_line_reader(file, block);
  Collected collected;
  list_source(reader, store, collecting_sink(collected));
  EXPECT_FALSE(reader.failed);
  static_cast<void>(std::fclose(file));
  return collected;
}

// The step the converter picks for timestep, counted the plain way: every
// piece read, headers and labels tested as the converter describes them.
std::uint64_t picked_step(const std::string& bytes, const char* timestep) {
  TempSource file(bytes);
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), buffer);
  Line line;
  for (int i = 0; i < 7; ++i) {
    read_line(reader, line);
  }
  double number = 0;
  const bool is_number =
      read_real(timestep, timestep + std::strlen(timestep), number, ExponentLetters::e_and_d);
  std::uint64_t ordinal = 0;
  while (read_line(reader, line)) {
    const bool datum = line_begins_with(line, "DATUM", 5);
    if (!datum && !line_begins_with(line, "ZEIT", 4)) {
      continue;
    }
    if (!read_line(reader, line)) {
      return 0;
    }
    ++ordinal;
    double label = 0;
    if (datum ? line_begins_with(line, timestep, 10)
              : is_number && read_real(line.data, line.data + content_size(line), label) &&
                    label == number) {
      return ordinal;
    }
  }
  return 0;
}

struct Conversion {
  bool found = false;
  std::vector<Record> records;
  std::string target;
};

// The converter's run sequence, as its entry point drives it.
Conversion convert(const std::string& bytes, const char* type, const char* timestep) {
  TempSource file(bytes);
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), buffer);
  OutputCapture capture;
  write_net_header(capture.out(), type);
  const int node_width = read_node_width(reader);
  const RecordFormat format = make_record_format(6);
  Conversion result;
  if (find_time_step(reader, timestep) && find_data_type(reader, type)) {
    result.found = true;
    read_records(reader, node_width, RecordValues::with_double, [&](const Record& record) {
      result.records.push_back(record);
      write_net_record(capture.out(), format, record.value, record.node);
    });
  }
  result.target = capture.bytes();
  return result;
}

// The converter's target as its program writes it: whole record lines where
// the net writer takes them, every other record one by one.
std::string convert_by_lines(const std::string& bytes, const char* type, const char* timestep) {
  TempSource file(bytes);
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), buffer);
  OutputCapture capture(std::size_t{1} << 16U);
  write_net_header(capture.out(), type);
  const int node_width = read_node_width(reader);
  if (find_time_step(reader, timestep) && find_data_type(reader, type)) {
    NetSink sink{&capture.out(), make_record_format(6)};
    read_records(reader, node_width, RecordValues::for_writing, sink);
  }
  return capture.bytes();
}

// The records of one node, read as rivlok-series reads them: the lines of no
// such node passed over whole.
std::vector<Record> node_records(const std::string& bytes, const char* type, const char* timestep,
                                 std::int64_t node) {
  struct NodeSink {
    std::vector<Record>* records;
    std::int64_t node;
    void operator()(const Record& record) const {
      if (node_number(record) == node) {
        records->push_back(record);
      }
    }
    [[nodiscard]] static bool takes_lines(int /*node_width*/) { return true; }
    std::size_t lines(std::span<const char> source, int node_width) const {
      return lines_without_wanted_nodes(source, node_width,
                                        [this](std::int64_t n) { return n == node; });
    }
  };
  TempSource file(bytes);
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), buffer);
  const int node_width = read_node_width(reader);
  std::vector<Record> records;
  if (find_time_step(reader, timestep) && find_data_type(reader, type)) {
    read_records(reader, node_width, RecordValues::with_double, NodeSink{&records, node});
  }
  return records;
}

// A random file with repeated and odd labels, odd type lines, blank lines,
// lines of blanks, both line ends, a NUL byte now and then.
std::string random_file(std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<std::string> dates = {
      "01.01.2000", "01.01.2000 12:00", " 01.01.2000", "02.01.2000", "1.01", "1.1.2000"};
  const std::vector<std::string> times = {"12.5",  "1.25E+01", "0",    "-0", "abc",
                                          "1e999", "0.1",      "1.01", "  7"};
  const std::vector<std::string> types = {"POTE", "FLUS", "POTENTIAL", "PO",
                                          "",     "    ", "   -x",     std::string("TE\0MP", 5)};
  const std::vector<std::string> odd_values = {
      "-0.0000001", "-0.0",      "0.0",        "-4.9E-7",     "5E-7",      "-5.0E-7",
      "1.2345675",  "1.6549565", "12345678.9", "-9876543.21", "1.5E+08",   "-2.5e9",
      "1E15",       "-3E+300",   "1e999",      "-1e999",      "0.0000005", "-1.00000049"};
  const int width = pick(4) == 0 ? 8 : 6;
  std::string text;
  const std::string end = pick(3) == 0 ? "\r\n" : "\n";
  for (int i = 1; i <= 6; ++i) {
    text += "head" + end;
  }
  text += (width == 8 ? "NUM  8" : pick(2) == 0 ? "NUM  6" : "x") + end;
  if (pick(3) == 0) {
    text += "     1       1.0" + end + "POTE" + end;
  }
  const std::size_t steps = pick(9);
  for (std::size_t s = 0; s < steps; ++s) {
    if (pick(2) == 0) {
      text.append("DATUM").append(end).append(dates[pick(dates.size())]).append(end);
    } else {
      text.append("ZEIT").append(end).append(times[pick(times.size())]).append(end);
    }
    const std::size_t blocks = pick(5);
    for (std::size_t b = 0; b < blocks; ++b) {
      text.append(pick(8) == 0 ? std::string() : types[pick(types.size())]).append(end);
      const std::size_t lines = pick(4);
      for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t records = 1 + pick(5);
        for (std::size_t r = 0; r < records; ++r) {
          std::string node = std::to_string(static_cast<long>(pick(2000)) - 100);
          // Now and then a value whose text the rounding or the reading makes
          // hard: exponents, 10^7 and more, negatives that round to zero.
          std::string value =
              pick(8) == 0 ? odd_values[pick(odd_values.size())]
                           : std::to_string(static_cast<double>(pick(200000)) / 1000.0 - 50.0);
          node.insert(0,
                      static_cast<std::size_t>(width) -
                          std::min(node.size(), static_cast<std::size_t>(width)),
                      ' ');
          value = value.substr(0, 10);
          value.insert(0, 10 - value.size(), ' ');
          text.append(node).append(value);
        }
        text += end;
      }
    }
  }
  if (pick(4) == 0 && !text.empty()) {
    text.pop_back();  // the last line without its line end
  }
  return text;
}

bool same_type_key(const std::string& a, const std::string& b) { return a == b; }

// A new folder for a test's files, named prefix and a random number.
std::filesystem::path new_folder(const std::string& prefix) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Removes every file of the folder but the source.
void remove_all_but_source(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != "source.tra") {
      std::filesystem::remove(entry.path());
    }
  }
}

// Every step the listing names is the one the converter picks with its
// argument, and every block of it holds what the converter finds for its type
// there: the record count, the node range and the value range, as written.
void expect_listing_agrees(const std::string& bytes, const Collected& listing, int round) {
  for (const ListedStep& listed : listing.steps) {
    const StepListing& step = listed.step;
    if (!step.argument.exists) {
      continue;
    }
    const char* const argument = step.argument.text.data();
    const std::uint64_t expected_step =
        step.shadow.shadow == Shadow::earlier ? step.shadow.step : step.ordinal;
    ASSERT_EQ(step.shadow.shadow == Shadow::unknown, false);
    ASSERT_EQ(picked_step(bytes, argument), expected_step)
        << "round " << round << " step " << step.ordinal;
    if (step.shadow.shadow != Shadow::none) {
      continue;
    }
    for (const ListedBlock& b : listed.blocks) {
      if (b.block.shadow != Shadow::none) {
        continue;
      }
      const Conversion conversion = convert(bytes, b.type.c_str(), argument);
      ASSERT_TRUE(conversion.found) << "round " << round << " line " << b.block.line;
      ASSERT_EQ(conversion.records.size(), b.block.records) << "round " << round;
      if (b.block.records == 0) {
        continue;
      }
      const auto nodes =
          std::minmax_element(conversion.records.begin(), conversion.records.end(),
                              [](const Record& x, const Record& y) { return x.node < y.node; });
      const auto values =
          std::minmax_element(conversion.records.begin(), conversion.records.end(),
                              [](const Record& x, const Record& y) { return x.value < y.value; });
      EXPECT_EQ(nodes.first->node, b.block.node_min);
      EXPECT_EQ(nodes.second->node, b.block.node_max);
      EXPECT_EQ(value_text(values.first->value), value_text(b.block.value_min))
          << "round " << round << " line " << b.block.line;
      EXPECT_EQ(value_text(values.second->value), value_text(b.block.value_max))
          << "round " << round << " line " << b.block.line;
    }
  }
}

TEST(ToolsProperty, ListingAndSplitAgreeWithTheConverter) {
  const std::filesystem::path folder = new_folder("rivlok_tools_");
  const std::string source_path = (folder / "source.tra").string();
  std::mt19937_64 rng(20261216);
  static SplitStore split_store;
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = random_file(rng);
    { std::ofstream(source_path, std::ios::binary) << bytes; }
    const Collected listing = list_file(source_path);
    ASSERT_NO_FATAL_FAILURE(expect_listing_agrees(bytes, listing, round));

    // The split of one type: a file for each step holding it, the
    // converter's bytes for each step the converter can reach.
    // (Types of letters: a type of blanks also finds record lines, which are no
    // blocks.)
    const std::string type = round % 3 == 0 ? "POTE" : round % 3 == 1 ? "FLUS" : "TE";
    remove_all_but_source(folder);
    const std::string pattern = (folder / "{n}.net").string();
    SplitOptions options;
    options.source = source_path.c_str();
    options.types = {type.c_str()};
    ASSERT_TRUE(read_name_pattern(pattern, options.pattern));
    std::FILE* source = open_read(source_path);
    ASSERT_NE(source, nullptr);
    // Nothing to write is a failure.
    const bool any_holds_type =
        std::any_of(listing.steps.begin(), listing.steps.end(), [&](const ListedStep& listed) {
          return std::any_of(listed.blocks.begin(), listed.blocks.end(),
                             [&](const ListedBlock& b) { return same_type_key(b.type, type); });
        });
    ASSERT_EQ(split_steps(source, options, split_store), any_holds_type ? 0 : 1);
    static_cast<void>(std::fclose(source));
    const int digits = default_number_digits;
    for (const ListedStep& listed : listing.steps) {
      std::string number = std::to_string(listed.step.ordinal);
      number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
      const std::filesystem::path written = folder / (number + ".net");
      const bool holds_type =
          std::any_of(listed.blocks.begin(), listed.blocks.end(),
                      [&](const ListedBlock& b) { return same_type_key(b.type, type); });
      ASSERT_EQ(std::filesystem::exists(written), holds_type) << "round " << round;
      if (!holds_type || !listed.step.argument.exists ||
          listed.step.shadow.shadow != Shadow::none) {
        continue;
      }
      std::ifstream in(written, std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
      EXPECT_EQ(content, convert(bytes, type.c_str(), listed.step.argument.text.data()).target)
          << "round " << round << " step " << listed.step.ordinal;
    }

    // The three types in one pass: each file the same as from a run of its
    // type alone; nothing at all when one of them is in no step.
    const std::vector<std::string> all_types = {"POTE", "FLUS", "TE"};
    const std::string typed_pattern = (folder / "{type}_{n}.net").string();
    SplitOptions together;
    together.source = source_path.c_str();
    for (const std::string& each : all_types) {
      together.types.push_back(each.c_str());
    }
    ASSERT_TRUE(read_name_pattern(typed_pattern, together.pattern));
    const bool all_held =
        std::all_of(all_types.begin(), all_types.end(), [&](const std::string& t) {
          return std::any_of(
              listing.steps.begin(), listing.steps.end(), [&](const ListedStep& listed) {
                return std::any_of(listed.blocks.begin(), listed.blocks.end(),
                                   [&](const ListedBlock& b) { return same_type_key(b.type, t); });
              });
        });
    source = open_read(source_path);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(split_steps(source, together, split_store), all_held ? 0 : 1) << "round " << round;
    static_cast<void>(std::fclose(source));
    for (const ListedStep& listed : listing.steps) {
      std::string number = std::to_string(listed.step.ordinal);
      number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
      const std::filesystem::path alone = folder / (number + ".net");
      std::string typed_name = type;
      typed_name += "_";
      typed_name += number;
      typed_name += ".net";
      const std::filesystem::path in_one_pass = folder / typed_name;
      ASSERT_EQ(std::filesystem::exists(in_one_pass), all_held && std::filesystem::exists(alone))
          << "round " << round << " step " << listed.step.ordinal;
      if (std::filesystem::exists(in_one_pass)) {
        std::ifstream a(alone, std::ios::binary);
        std::ifstream b(in_one_pass, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>()),
                  std::string(std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>()))
            << "round " << round << " step " << listed.step.ordinal;
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// A file of long blocks, each of one form of value as models write them
// (fixed point of 1 to 6 decimals, exponent form with its point where
// printf puts it for either sign), now and then a line of another form or
// odd values in between, both line ends or a mix, node widths 1 to 10: the
// listing reads most lines a run at a time, by the layout of the line before
// (and across the reader's refills), and must still find what the converter
// finds.
std::string long_block_file(std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::size_t width = 1 + pick(10);
  const std::size_t line_ends = pick(3);  // LF, CR LF, either at random
  const auto end = [&] {
    return line_ends == 2 ? (pick(2) == 0 ? "\n" : "\r\n") : line_ends == 0 ? "\n" : "\r\n";
  };
  std::string text;
  for (int i = 1; i <= 6; ++i) {
    text.append("head").append(end());
  }
  text.append("NUM ").append(std::to_string(width)).append(end());
  const std::vector<std::string> types = {"POTE", "FLUS", "TEMP"};
  const std::vector<std::string> odd_values = {"-0.0000001", "1.2345675",  "12345678.9",
                                               "-9.999E+06", "1.5E+08",    "-0.0",
                                               "   1.E+02",  "9.9999E+06", "1234567E-6"};
  std::array<char, 32> field{};
  const std::size_t steps = 1 + pick(3);
  for (std::size_t s = 0; s < steps; ++s) {
    text.append("ZEIT").append(end()).append(std::to_string(s)).append(".5").append(end());
    for (const std::string& type : types) {
      text.append(type).append(end());
      const std::size_t form = pick(3);  // fixed, exponent, both at random
      const int decimals = 1 + static_cast<int>(pick(6));
      const double scale = std::pow(10.0, static_cast<double>(pick(7)) - 3.0);
      const std::size_t records = 5 * (20 + pick(400)) + pick(5);
      const std::int64_t node_limit =
          width >= 8 ? 99'999'999 : static_cast<std::int64_t>(std::pow(10.0, width)) - 1;
      for (std::size_t r = 0; r < records; ++r) {
        const auto node =
            static_cast<std::int64_t>(1 + rng() % static_cast<std::uint64_t>(node_limit));
        const double value = (static_cast<double>(pick(2'000'000)) - 1'000'000.0) / 1000.0 * scale;
        const bool exponent = form == 1 || (form == 2 && pick(2) == 0);
        if (pick(200) == 0) {
          static_cast<void>(std::snprintf(field.data(), field.size(), "%10s",
                                          odd_values[pick(odd_values.size())].c_str()));
        } else if (exponent) {
          static_cast<void>(
              std::snprintf(field.data(), field.size(), value < 0 ? "%10.3E" : "%10.4E", value));
        } else {
          static_cast<void>(std::snprintf(field.data(), field.size(), "%10.*f", decimals, value));
        }
        std::string node_text = std::to_string(node);
        node_text.insert(0, width - std::min(width, node_text.size()), ' ');
        text.append(node_text).append(std::string(field.data()).substr(0, 10));
        if (r % 5 == 4 || r + 1 == records) {
          text.append(end());
        }
      }
    }
  }
  return text;
}

TEST(ToolsProperty, ListingOfLongBlocksAgreesWithTheConverter) {
  const std::filesystem::path folder = new_folder("rivlok_long_");
  const std::string source_path = (folder / "source.tra").string();
  std::mt19937_64 rng(20270105);
  for (int round = 0; round < 40; ++round) {
    const std::string bytes = long_block_file(rng);
    { std::ofstream(source_path, std::ios::binary) << bytes; }
    ASSERT_NO_FATAL_FAILURE(expect_listing_agrees(bytes, list_file(source_path), round));
  }
  std::filesystem::remove_all(folder);
}

// A Ctrl-Z ends the content wherever it stands, also amid the long runs of
// lines the listing reads by their layout without searching them for one
// first: in a record line's node, value or line end, or first in a line.
TEST(ToolsProperty, ListingOfLongBlocksEndsAtACtrlZ) {
  const std::filesystem::path folder = new_folder("rivlok_stop_");
  const std::string source_path = (folder / "source.tra").string();
  std::mt19937_64 rng(20270106);
  for (int round = 0; round < 40; ++round) {
    std::string bytes = long_block_file(rng);
    // Past the first step's label, anywhere in the record lines after it.
    const std::size_t from = bytes.find("POTE");
    ASSERT_NE(from, std::string::npos);
    const std::size_t at = from + static_cast<std::size_t>(rng() % (bytes.size() - from));
    bytes[at] = '\x1a';
    { std::ofstream(source_path, std::ios::binary) << bytes; }
    const Collected listing = list_file(source_path);
    ASSERT_NO_FATAL_FAILURE(expect_listing_agrees(bytes, listing, round));
    std::uint64_t records = 0;
    for (const ListedStep& step : listing.steps) {
      for (const ListedBlock& b : step.blocks) {
        records += b.block.records;
      }
    }
    const std::string content = bytes.substr(0, at);
    { std::ofstream(source_path, std::ios::binary) << content; }
    std::uint64_t content_records = 0;
    for (const ListedStep& step : list_file(source_path).steps) {
      for (const ListedBlock& b : step.blocks) {
        content_records += b.block.records;
      }
    }
    EXPECT_EQ(records, content_records) << "round " << round << ", Ctrl-Z at " << at;
    // The converter, taking whole lines, and the series' pass over lines of
    // no wanted node stop there too.
    for (const ListedStep& step : listing.steps) {
      if (!step.step.argument.exists || step.step.shadow.shadow != Shadow::none) {
        continue;
      }
      const char* const argument = step.step.argument.text.data();
      for (const ListedBlock& b : step.blocks) {
        if (b.block.shadow != Shadow::none || b.block.records == 0) {
          continue;
        }
        const char* const type = b.type.c_str();
        EXPECT_EQ(convert_by_lines(bytes, type, argument), convert(bytes, type, argument).target)
            << "round " << round << ", Ctrl-Z at " << at << ", line " << b.block.line;
        const std::vector<Record> ends = node_records(bytes, type, argument, b.block.node_max);
        EXPECT_EQ(ends.size(), node_records(content, type, argument, b.block.node_max).size())
            << "round " << round << ", Ctrl-Z at " << at << ", line " << b.block.line;
        EXPECT_FALSE(ends.empty());
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// A source of several megabytes, whose blocks are mostly larger or smaller
// than the reader's block: the split goes from one selected step straight to
// the next (within the bytes held, or reading anew from the step's page), and
// writes each step's files as the converter does, for every step, for a few
// steps and for the last alone, one type and two in one pass.
TEST(ToolsProperty, SplitGoesStraightToEachSelectedStep) {
  const std::filesystem::path folder = new_folder("rivlok_jumps_");
  const std::string source_path = (folder / "source.tra").string();
  std::mt19937_64 rng(20261217);
  static SplitStore split_store;
  constexpr int steps = 10;
  for (const std::string end : {"\n", "\r\n"}) {
    std::string bytes;
    for (int i = 1; i <= 6; ++i) {
      bytes += "head" + end;
    }
    bytes += "NUM  6" + end;
    for (int step = 1; step <= steps; ++step) {
      bytes.append("ZEIT").append(end).append(std::to_string(step)).append(end);
      for (const char* type : {"POTE", "FLUS", "TEMP"}) {
        bytes += type + end;
        constexpr std::array<std::size_t, 4> line_counts = {1, 40, 2000, 7000};
        const std::size_t lines = line_counts.at(rng() % line_counts.size());
        for (std::size_t line = 0; line < lines; ++line) {
          for (int record = 0; record < 5; ++record) {
            const std::string node = std::to_string(line * 5 + static_cast<std::size_t>(record));
            const std::string value = std::to_string(static_cast<double>(rng() % 2000000) / 1000.0);
            bytes += std::string(6 - node.size(), ' ') + node;
            bytes += std::string(10 - std::min<std::size_t>(value.size(), 10), ' ') +
                     value.substr(0, 10);
          }
          bytes += end;
        }
      }
    }
    { std::ofstream(source_path, std::ios::binary) << bytes; }
    ASSERT_GT(bytes.size(), 4 * source_block_size);
    const std::string pattern = (folder / "{type}_{n:2}.net").string();  // the names' text
    struct Run {
      const char* steps;  // nullptr: every step
      std::vector<const char*> types;
      std::vector<int> written;  // the steps
    };
    const std::vector<Run> runs = {
        {nullptr, {"POTE"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"2,5-6,9", {"TEMP", "POTE"}, {2, 5, 6, 9}},
        {"10", {"FLUS"}, {10}},
    };
    for (const Run& run : runs) {
      remove_all_but_source(folder);
      SplitOptions options;
      options.source = source_path.c_str();
      options.types = run.types;
      options.quiet = true;
      ASSERT_TRUE(read_name_pattern(pattern, options.pattern));
      if (run.steps != nullptr) {
        ASSERT_TRUE(read_step_selection(run.steps, options.steps));
      }
      std::FILE* source = open_read(source_path);
      ASSERT_NE(source, nullptr);
      ASSERT_EQ(split_steps(source, options, split_store), 0);
      static_cast<void>(std::fclose(source));
      std::size_t files = 0;
      for (const int step : run.written) {
        for (const char* type : run.types) {
          const std::string number = (step < 10 ? "0" : "") + std::to_string(step);
          std::ifstream in(folder / (std::string(type) + "_" + number + ".net"), std::ios::binary);
          const std::string content((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
          EXPECT_EQ(content, convert(bytes, type, std::to_string(step).c_str()).target)
              << "step " << step << ", " << type;
          ++files;
        }
      }
      EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                       std::filesystem::directory_iterator{})),
                files + 1);
    }
  }
  std::filesystem::remove_all(folder);
}

// ---- exact shadowing, against a search over many spellings

// The labels of a file as the converter meets them: the plain line-at-a-time
// reading, every piece read, headers and labels tested as described.
struct ReferenceStep {
  bool datum = false;
  std::string label;  // the label's content (up to a NUL), its line end included
};

std::vector<ReferenceStep> reference_steps(const std::string& bytes) {
  TempSource file(bytes);
  std::vector<char> buffer(min_reader_capacity);
  LineReader reader = make_line_reader(file.get(), buffer);
  Line line;
  for (int i = 0; i < 7; ++i) {
    read_line(reader, line);
  }
  std::vector<ReferenceStep> steps;
  while (read_line(reader, line)) {
    const bool datum = line_begins_with(line, "DATUM", 5);
    if ((datum || line_begins_with(line, "ZEIT", 4)) && read_line(reader, line)) {
      steps.push_back(ReferenceStep{datum, std::string(line.data, content_size(line))});
    }
  }
  return steps;
}

// The step (1, 2, ...) that the converter picks with timestep; 0: none. As
// strncmp(label, timestep, 10) after DATUM, as numbers after ZEIT.
std::uint64_t reference_pick(const std::vector<ReferenceStep>& steps, const std::string& timestep) {
  double number = 0;
  const bool is_number = read_real(timestep.data(), timestep.data() + timestep.size(), number,
                                   ExponentLetters::e_and_d);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& label = steps[i].label;
    if (steps[i].datum) {
      if (std::strncmp(label.c_str(), timestep.c_str(), 10) == 0) {
        return i + 1;
      }
      continue;
    }
    double time = 0;
    if (is_number && read_real(label.data(), label.data() + label.size(), time) && time == number) {
      return i + 1;
    }
  }
  return 0;
}

// Labels made to take each other's arguments: texts that are numbers, dates,
// ten characters that a digit more makes another number, numbers that end
// inside the ten, blanks, a NUL after a short label.
const std::vector<std::string> label_pool = {"0.5",
                                             std::string("0.5\0", 4),
                                             "0.50",
                                             "0.5000000000",
                                             "1234567890",
                                             "12345678901",
                                             "12345678900",
                                             "12.5",
                                             "12.50",
                                             " 12.5",
                                             "1.25e1",
                                             "1.25E+01",
                                             "0000000000",
                                             "00000000000",
                                             "1e+0000001",
                                             "1e+00000011",
                                             "1e+00000012",
                                             "01.01.2000",
                                             "01.01.2000x",
                                             "1.01",
                                             "          ",
                                             "          5",
                                             "         -",
                                             "1.5e",
                                             "1.5e5",
                                             "12345678e",
                                             "12345678e1",
                                             "123456789.",
                                             "123456789.5",
                                             "0",
                                             "-0",
                                             "0.0",
                                             "1e999",
                                             "-1e999",
                                             "10",
                                             "1",
                                             "abc",
                                             "9999999999",
                                             "99999999991",
                                             "0.00000001",
                                             "0.000000011",
                                             "1.0",
                                             "1.00",
                                             "+1",
                                             "01",
                                             "1 a",
                                             "5"};

std::string random_label_file(std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::string end = pick(3) == 0 ? "\r\n" : "\n";
  std::string text;
  for (int i = 1; i <= 6; ++i) {
    text += "head" + end;
  }
  text += "NUM 6" + end;
  const std::size_t steps = 1 + pick(12);
  for (std::size_t s = 0; s < steps; ++s) {
    text.append(pick(2) == 0 ? "DATUM" : "ZEIT").append(end);
    text.append(label_pool[pick(label_pool.size())]).append(end);
    if (pick(2) == 0) {
      text.append("POTE").append(end).append("     1       1.0").append(end);
    }
  }
  if (pick(4) == 0) {
    text.resize(text.size() - end.size());  // the last label without its line end
  }
  return text;
}

// A wide family of spellings, made from the file's labels without the
// listing's help: each label, its first ten characters and the numbers it
// holds, in many spellings, with digits, zeros, points, exponents, blanks,
// signs and words before and after.
std::vector<std::string> spellings(const std::vector<ReferenceStep>& steps) {
  std::vector<std::string> bases;
  for (const ReferenceStep& step : steps) {
    std::string label = step.label;
    bases.push_back(label);
    if (!label.empty() && label.back() == '\n') {
      label.pop_back();
      bases.push_back(label);
    }
    bases.push_back(label.substr(0, 10));
    double time = 0;
    if (read_real(label.data(), label.data() + label.size(), time)) {
      std::array<char, 64> text{};
      for (const char* format : {"%.17g", "%g", "%.1f", "%e", "%.3E"}) {
        static_cast<void>(std::snprintf(text.data(), text.size(), format, time));
        bases.emplace_back(text.data());
      }
      bases.push_back(std::isinf(time) ? (time < 0 ? "-1e999" : "1e999") : value_text(time));
    }
  }
  const std::vector<std::string> after = {
      "",  "0",  "00", "000", "1",   "2",     "5",  "11",  "12",  "123", "1234", "0 x",
      ".", ".0", ".5", ".00", "e1",  "e0",    "d1", "D-1", "e+1", " ",   " x",   " a",
      "x", "\n", "e",  "E5",  "0\n", "00000", "9",  "99",  "19",  "01",  "001",  "0001"};
  const std::vector<std::string> before = {"", " ", "0", "00", "+", "  ", " 0", "000", "\t"};
  std::sort(bases.begin(), bases.end());
  bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
  std::vector<std::string> family;
  for (const std::string& base : bases) {
    for (const std::string& b : before) {
      for (const std::string& a : after) {
        std::string spelling = b;
        spelling.append(base).append(a);
        family.push_back(spelling);
      }
    }
  }
  return family;
}

// Every step the listing gives an argument is picked by it; every step it
// lists as shadowed is picked by no spelling of the family, and its natural
// argument picks the step it names.
TEST(ToolsProperty, ShadowedExactlyWhenNoSpellingPicksTheStep) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("rivlok_shadow_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::string source_path = (folder / "source.tra").string();
  std::mt19937_64 rng(20261217);
  std::size_t shadowed = 0;
  std::size_t other_spellings = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = random_label_file(rng);
    { std::ofstream(source_path, std::ios::binary) << bytes; }
    const Collected listing = list_file(source_path);
    const std::vector<ReferenceStep> steps = reference_steps(bytes);
    ASSERT_EQ(listing.steps.size(), steps.size()) << "round " << round;
    std::vector<bool> reached(steps.size() + 1, false);
    for (const std::string& spelling : spellings(steps)) {
      reached[reference_pick(steps, spelling)] = true;
    }
    for (const ListedStep& listed : listing.steps) {
      const StepListing& step = listed.step;
      ASSERT_NE(step.shadow.shadow, Shadow::unknown) << "round " << round;
      if (!step.argument.exists) {
        EXPECT_FALSE(reached[step.ordinal]) << "round " << round << " step " << step.ordinal;
        continue;
      }
      const std::string argument = step.argument.text.data();
      if (step.shadow.shadow == Shadow::none) {
        ASSERT_EQ(reference_pick(steps, argument), step.ordinal)
            << "round " << round << " step " << step.ordinal << " argument '" << argument << "'";
        const ReferenceStep& reference = steps[step.ordinal - 1];
        const TimeStep as_read{reference.datum ? TimeStepKind::datum : TimeStepKind::zeit,
                               Line(reference.label.data(), reference.label.size())};
        if (argument != natural_argument(as_read).text.data()) {
          ++other_spellings;
        }
        continue;
      }
      ++shadowed;
      EXPECT_FALSE(reached[step.ordinal])
          << "round " << round << " step " << step.ordinal << " is listed as shadowed";
      EXPECT_EQ(reference_pick(steps, argument), step.shadow.step) << "round " << round;
    }
  }
  // The files hold both kinds often enough for the test to mean something.
  EXPECT_GT(shadowed, 100U);
  EXPECT_GT(other_spellings, 15U);
  std::filesystem::remove_all(folder);
}

// The two files where the shortest spelling alone was not enough.
TEST(ToolsProperty, OtherSpellingsOfTwoKnownFiles) {
  struct Case {
    std::string bytes;
    const char* argument;  // what the listing gives step 2
  };
  const std::string head = "h\nh\nh\nh\nh\nh\nNUM 6\n";
  const std::vector<Case> cases = {
      {head + std::string("DATUM\n0.5\0\nPOTE\n     1       1.0\n", 33) +
           "ZEIT\n0.5\nPOTE\n     2       2.0\n",
       "0.50"},
      {head +
           "ZEIT\n1234567890\nPOTE\n     1       1.0\nDATUM\n1234567890\nPOTE\n     2       2.0\n",
       "12345678901"},
  };
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("rivlok_known_" + std::to_string(std::random_device{}()) + ".tra");
  for (const Case& c : cases) {
    { std::ofstream(path, std::ios::binary) << c.bytes; }
    const Collected listing = list_file(path.string());
    ASSERT_EQ(listing.steps.size(), 2U);
    EXPECT_EQ(listing.steps[1].step.shadow.shadow, Shadow::none);
    EXPECT_STREQ(listing.steps[1].step.argument.text.data(), c.argument);
    EXPECT_EQ(reference_pick(reference_steps(c.bytes), c.argument), 2U);
    const Conversion conversion = convert(c.bytes, "POTE", c.argument);
    ASSERT_EQ(conversion.records.size(), 1U);
    EXPECT_EQ(conversion.records[0].node, 2);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace rivlok
