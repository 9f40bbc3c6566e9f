// Micro-benchmarks of the pieces that dominate a run: passing over lines to
// the next header, cutting record lines into records, and writing values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "net/fixed_format.h"
#include "net/net_writer.h"
#include "text/ascii_number.h"
#include "text/line_reader.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"
#include "transient/type_steps.h"

namespace {

using namespace rivlok;

// Record lines as the generator writes them: five records of 16 columns.
std::string record_lines(std::size_t count) {
  // The fixed seed makes the generator give the same text on each run, so timings stay comparable.
  std::mt19937_64 random(3);
  std::string text;
  std::array<char, 32> field{};
  for (std::size_t node = 1; node <= count * 5; ++node) {
    // The values run from -1000.0000 to 999.9999. The widest, "-1000.0000", has exactly ten
    // characters, so each value stays within its ten columns.
    const double value = static_cast<double>(random() % 20'000'000) / 10'000.0 - 1000.0;
    // The remainder keeps the node within six columns: 999,999 still fits, and 1,000,000 would be
    // written as 0.
    static_cast<void>(
        std::snprintf(field.data(), field.size(), "%6zu%10.4f", node % 1'000'000, value));
    text += field.data();
    // The loop ends at a multiple of five, so the last line is full too: 5 * 16 columns plus CR
    // LF, 82 bytes.
    if (node % 5 == 0) {
      text += "\r\n";
    }
  }
  return text;
}

// A file of record lines in memory, read through a real stream.
struct MemoryFile {
  std::FILE* file = std::tmpfile();
  // Leaves the stream positioned after the written text, so a caller has to rewind before reading.
  explicit MemoryFile(const std::string& text) {
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), file));
  }
  ~MemoryFile() { static_cast<void>(std::fclose(file)); }
  // A copy would close the same stream a second time.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

void BM_ReadLines(benchmark::State& state) {
  const std::string text = record_lines(100'000);
  MemoryFile source(text);
  std::vector<char> block(std::size_t{128} * 1024);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The previous pass left the stream at its end; without the rewind, later passes would count
    // no lines.
    std::rewind(source.file);
    LineReader reader = make_line_reader(source.file, block);
    Line line;
    std::size_t lines = 0;
    while (read_line(reader, line)) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLines);

void BM_SkipToHeader(benchmark::State& state) {
  // The 100,000 record lines begin with a blank or a digit, so the ZEIT line at the very end is
  // the only header in the text.
  const std::string text = record_lines(100'000) + "ZEIT\r\n";
  MemoryFile source(text);
  std::vector<char> block(std::size_t{128} * 1024);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::rewind(source.file);
    LineReader reader = make_line_reader(source.file, block);
    benchmark::DoNotOptimize(skip_to_piece_starting_with(reader, "DZ"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SkipToHeader);

void BM_CutRecordLines(benchmark::State& state) {
  const std::string text = record_lines(1000);
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    // Relies on a line feed ending the text: otherwise find returns npos, the + 1 wraps to 0 and
    // the loop starts over without end.
    const std::size_t end = text.find('\n', at) + 1;
    lines.push_back(Line{text.data() + at, end - at});
    at = end;
  }
  std::array<Record, records_per_line> records{};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (const Line& line : lines) {
      // The 6 must match the node columns that record_lines prints with %6zu.
      benchmark::DoNotOptimize(cut_record_line(line, 6, records));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size() * 5));
}
BENCHMARK(BM_CutRecordLines);

void BM_FormatValue(benchmark::State& state) {
  std::mt19937_64 random(5);
  // Values are drawn before the timed loop, so the generator's cost stays out of the result.
  std::vector<double> values(4096);
  for (double& value : values) {
    value = static_cast<double>(random() % 20'000'000) / 10'000.0 - 1000.0;
  }
  std::array<char, max_fixed_chars> text{};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (const double value : values) {
      benchmark::DoNotOptimize(format_fixed(value, 0, text.data()));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_FormatValue);

void BM_WriteRecords(benchmark::State& state) {
  std::FILE* sink = std::tmpfile();
  // Room for a whole pass: 4096 records of some 25 bytes are about 100 KB, well below 256 KiB.
  std::vector<char> block(std::size_t{256} * 1024);
  OutputBuffer out = make_output_buffer(sink, block);
  const RecordFormat format = make_record_format(6);
  std::int64_t node = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (int i = 0; i < 4096; ++i) {
      // Values climb from -123.4567 to 3971.5433 in each pass, while the node number keeps growing
      // across passes.
      write_net_record(out, format, -123.4567 + i, ++node);
    }
    out.size = 0;  // measure formatting, not the disk
  }
  static_cast<void>(std::fclose(sink));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 4096));
}
BENCHMARK(BM_WriteRecords);

}  // namespace

// rivlok-series' pass over the lines of no node asked for: 16 KiB of lines
// (a view of the line reader's) at a time, ten nodes asked for, in a range
// (range 0) or not (range 1: the nodes of each line read and looked up).
void BM_PassOverNodeLines(benchmark::State& state) {
  const std::string text = record_lines(200);
  const NodeColumns columns({0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 20000});
  const auto asked = [&columns](std::int64_t node) { return columns.has(node); };
  const std::span<const char> ahead(text.data(), text.size());
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const std::size_t taken = state.range(0) == 0 ? lines_without_wanted_nodes(ahead, 6, columns)
                                                  : lines_without_wanted_nodes(ahead, 6, asked);
    benchmark::DoNotOptimize(taken);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PassOverNodeLines)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
