#include "transient/listing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "net/fixed_format.h"
#include "net/record_line_kernel.h"
#include "text/ascii_number.h"
#include "text/bits.h"
#include "text/check.h"
#include "text/exact_double.h"
#include "text/shaped_double.h"
#include "transient/common_record_line.h"
#include "transient/record_lines.h"

namespace rivlok {

namespace {

constexpr std::uint64_t progress_every = std::uint64_t{1} << 16U;  // lines

// The most common record lines read at once, and their records; by their
// ranges alone (which need no room for the records), more at once.
constexpr std::size_t listing_batch_lines = 128;
constexpr std::size_t listing_batch_records = listing_batch_lines * records_per_line;
constexpr std::size_t listing_range_lines = 1024;

// The type key of a line: its first four characters of content, or all of
// them when it has fewer; two lines are found by the same type exactly when
// their keys are equal.
std::uint64_t type_key(const char* text, std::size_t content) {
  const std::size_t size = std::min(content, type_chars);
  std::uint64_t key = (std::uint64_t{1} << 40U) | (std::uint64_t{size} << 32U);
  if (size == type_chars) {
    return key | load_little_endian(text, type_chars);  // the usual line: all four at once
  }
  for (std::size_t i = 0; i < size; ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return key;
}

std::uint64_t type_key(Line line) { return type_key(line.data, content_size(line)); }

std::size_t slot_of(std::uint64_t key) {
  const std::uint64_t h = key * 0x9E3779B97F4A7C15U;
  return static_cast<std::size_t>(h >> 55U) & (block_table_slots - 1);
}

// The first line recorded under key in this step (0: none), recording line
// under it when it is the first.
std::uint64_t first_line_of(BlockTable& table, std::uint64_t key, std::uint64_t line) {
  std::size_t i = slot_of(key);
  for (; table.slots[i].key != 0; i = (i + 1) & (block_table_slots - 1)) {
    if (table.slots[i].key == key) {
      return table.slots[i].line;
    }
  }
  if (table.used == block_table_limit) {
    table.full = true;
  } else {
    table.slots[i] = BlockTableSlot{key, line};
    table.used_slots[table.used] = static_cast<std::uint16_t>(i);
    ++table.used;
  }
  return 0;
}

void clear(BlockTable& table) {
  for (std::size_t i = 0; i < table.used; ++i) {
    table.slots[table.used_slots[i]] = BlockTableSlot{};
  }
  table.used = 0;
  table.full = false;
  table.last_record_key = 0;
}

// A record line can only be found by a type made of blanks and at most a
// sign; only such lines can come before a block in its search and are kept.
// A line of the same key as the record line noted last in this step changes
// nothing (its key is kept, or it has no such type, or the table is full and
// says so): the usual run of such lines is passed over at once.
void note_new_record_key(BlockTable& table, const char* text, std::size_t content,
                         std::uint64_t key, std::uint64_t line_number) {
  table.last_record_key = key;
  const std::size_t key_size = std::min(content, type_chars);
  if (!has_integer(text, text + key_size)) {
    first_line_of(table, key, line_number);
  }
}

inline void note_record_line(BlockTable& table, const char* text, std::size_t content,
                             std::uint64_t line_number) {
  const std::uint64_t key = type_key(text, content);
  if (key != table.last_record_key) {
    note_new_record_key(table, text, content, key, line_number);
  }
}

// The smallest and largest node numbers and values of a block's records so
// far. The values are kept as the doubles read: the net file's rounding never
// reverses the order of two values and gives equal doubles the same text, so
// the texts of the smallest and largest doubles are the smallest and largest
// texts (order_key, net/listed_value.h), and only those two are rounded, once
// the block ends. No value field reads as not-a-number.
struct BlockRange {
  std::int64_t node_min = std::numeric_limits<std::int64_t>::max();
  std::int64_t node_max = std::numeric_limits<std::int64_t>::min();
  double value_min = std::numeric_limits<double>::infinity();
  double value_max = -std::numeric_limits<double>::infinity();
};

// A record: the first of equal values is kept (a negative zero and a zero
// are equal and have the same text).
inline void add_record(BlockRange& range, std::int64_t node, double value) {
  range.node_min = std::min(range.node_min, node);
  range.node_max = std::max(range.node_max, node);
  range.value_min = value < range.value_min ? value : range.value_min;
  range.value_max = value > range.value_max ? value : range.value_max;
}

// The ranges of a run of lines, in the order of their records: the value
// keys' doubles are those of the run's smallest and largest values, the
// first of equal ones among them as good as any (equal doubles, same text).
inline void add_ranges(BlockRange& range, const WideRanges& run) {
  add_record(range, run.node_min, range_key_value(run.key_min));
  add_record(range, run.node_max, range_key_value(run.key_max));
}

ListedValue listed_double(double value) {
  Record record;
  record.value = value;
  record.state = ValueState::double_only;
  return listed_value(record);
}

// The block with its ranges, as the sink gets it.
void finish_block(BlockListing& block, const BlockRange& range) {
  if (block.records != 0) {
    block.node_min = range.node_min;
    block.node_max = range.node_max;
    block.value_min = listed_double(range.value_min);
    block.value_max = listed_double(range.value_max);
  }
}

// Where the walk stands: the line last read (counted as the converter reads
// lines) and the totals so far.
struct Walk {
  LineReader& source;
  ListingStore& store;
  const ListingSink& sink;
  int node_width = default_node_width;
  std::uint64_t line_number = 0;
  ListingTotals totals;
  DoubleShapes shapes;       // the value fields' shapes met so far
  bool wide = false;         // common record lines by the vector kernel as well
  WideRangeLayouts layouts;  // the kernel's, kept from one batch of lines to the next
};

void count_line(const ListingSink& sink, std::uint64_t& line_number) {
  ++line_number;
  if ((line_number & (progress_every - 1)) == 0 && sink.progress != nullptr) {
    sink.progress(sink.context);
  }
}

// count_line for a run of lines at once: the sink hears of progress as often
// as it would line by line (once for each multiple of progress_every passed).
void count_lines(const ListingSink& sink, std::uint64_t& line_number, std::uint64_t lines) {
  const std::uint64_t before = line_number;
  line_number += lines;
  if (sink.progress != nullptr) {
    for (std::uint64_t passed = line_number / progress_every - before / progress_every; passed != 0;
         --passed) {
      sink.progress(sink.context);
    }
  }
}

// note_record_line for each of a run of common record lines of columns
// columns, each ending with LF or CR LF right after them (read: their bytes
// and number), the first of them at text with line number first. Where the
// run's size says that every line ends alike, they lie one stride apart;
// else each line's end is looked at.
void note_record_lines(BlockTable& table, const char* text, const NumberLines& read,
                       std::size_t columns, std::uint64_t first) {
  const std::size_t lf_size = read.lines * (columns + 1);
  if (read.read == lf_size || read.read == lf_size + read.lines) {
    const std::size_t stride = read.read == lf_size ? columns + 1 : columns + 2;
    // Every line holds more than type_chars characters, so its key is that
    // of its first four: a line whose four are those of the line before
    // changes nothing, and only the others are noted.
    RIVLOK_ASSERT(read.lines != 0 && columns > type_chars);
    const char* const end = text + read.lines * stride;
    std::uint64_t chars = load_little_endian(text, type_chars);
    note_record_line(table, text, type_chars, first);
    for (const char* line = text + stride; line != end; line += stride) {
      RIVLOK_ASSERT(line[stride - 1] == '\n');
      const std::uint64_t next = load_little_endian(line, type_chars);
      if (next != chars) [[unlikely]] {
        chars = next;
        note_record_line(table, line, type_chars,
                         first + static_cast<std::size_t>(line - text) / stride);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < read.lines; ++i) {
    note_record_line(table, text, type_chars, first + i);
    text += text[columns] == '\n' ? columns + 1 : columns + 2;
  }
}

// A block's end: to the sink, its ranges set (finish_block).
void close_block(Walk& walk, const BlockListing& block) {
  walk.sink.block(walk.sink.context, block);
  ++walk.totals.blocks;
}

// A line that does not begin with an integer starts a block: the type that
// finds it, and whether an earlier line of the step is found by that type
// first.
void open_block(Walk& walk, BlockListing& listing, Line line, std::uint64_t line_number) {
  const std::size_t size = content_size(line);
  listing = BlockListing{};
  listing.line = line_number;
  listing.text_size = size - (size != 0 && line.data[size - 1] == '\n' ? 1 : 0);
  std::memcpy(walk.store.block_text.data(), line.data, listing.text_size);
  listing.text = walk.store.block_text.data();
  listing.type_size = std::min(size, type_chars);
  std::memcpy(listing.type.data(), line.data, listing.type_size);
  const std::uint64_t first = first_line_of(walk.store.blocks, type_key(line), line_number);
  if (first != 0) {
    listing.shadow = Shadow::earlier;
    listing.shadow_line = first;
  } else if (walk.store.blocks.full) {
    listing.shadow = Shadow::unknown;
  }
}

// Whether read_label_time gives time for the label, to the bit.
bool same_label_time(const Line& label, double time) {
  double read = 0.0;
  return read_label_time(label, read) &&
         std::bit_cast<std::uint64_t>(read) == std::bit_cast<std::uint64_t>(time);
}

// read_label_time, the usual label (a number of at most ten characters and
// its line feed) the quick way of the value fields: what read_real gives for
// those characters (exact_double.h), which is what it gives for the label,
// the line feed ending the number either way. Any other label, and one the
// quick way declines, is read by read_label_time.
bool label_time(Line label, double& time) {
  const std::size_t size = content_size(label);
  const std::size_t number = size - (size != 0 && label.data[size - 1] == '\n' ? 1 : 0);
  if (number <= max_exact_double_field &&
      read_field_double_quickly(label.data, label.data + number, time)) {
    RIVLOK_ASSERT(same_label_time(label, time));
    return true;
  }
  return read_label_time(label, time);
}

// A time step met: its number, its line, the argument that picks it and
// whether an earlier step shadows it, to the sink.
StepListing start_step(Walk& walk, const TimeStep& found) {
  StepListing step;
  step.ordinal = ++walk.totals.steps;
  step.line = walk.line_number + 1;
  walk.line_number += 2;
  step.kind = found.kind;
  step.label = found.label;
  step.has_time = found.kind == TimeStepKind::zeit && label_time(found.label, step.time);
  const StepChoice choice = choose_step_argument(walk.store.steps, step.ordinal, found);
  step.argument = choice.argument;
  step.shadow = choice.shadow;
  walk.sink.step(walk.sink.context, step);
  clear(walk.store.blocks);
  return step;
}

// Whether a line that begins with c may be a common record line as either
// way takes it (read_wide_range_lines, read_common_record_line): its first
// node field holds blanks, then digits up to its last column, so it begins
// with a blank or a digit. Any other line is declined by both at its first
// byte, and is not offered to them.
bool may_begin_common_line(char c) { return c == ' ' || (c >= '0' && c <= '9'); }

// Whether both ways decline the line at the front of ahead, asked without
// changing what the walk keeps: for the checks of may_begin_common_line.
bool declined_by_both(const Walk& walk, std::span<const char> ahead, std::size_t width) {
  if (walk.wide && width <= max_wide_node_column) {
    WideRanges ranges;
    if (read_wide_range_lines(ahead, width, 1, ranges).lines != 0) {
      return false;
    }
  }
  std::array<std::int64_t, records_per_line> nodes{};
  std::array<double, records_per_line> values{};
  DoubleShapes shapes = walk.shapes;
  return read_common_record_lines(ahead, width, nodes, values, shapes, walk.wide).lines == 0;
}

// Whether the bytes the next read_line starts with begin with DATUM or ZEIT:
// then the piece it delivers begins so (none of them is NUL, CR, LF or
// Ctrl-Z), and it is the next step's header, which next_data_type_line puts
// back.
bool begins_with_header(std::span<const char> ahead) {
  return (ahead.size() >= 4 && std::memcmp(ahead.data(), "ZEIT", 4) == 0) ||
         (ahead.size() >= 5 && std::memcmp(ahead.data(), "DATUM", 5) == 0);
}

// Whether the next line is a time step's header, read and put back as
// next_data_type_line does: for the checks of begins_with_header.
bool header_is_next(LineReader& source) {
  Line line;
  if (next_data_type_line(source, nullptr, line) || !read_line(source, line)) {
    return false;  // a line of the step, or the end
  }
  const bool header = line_begins_with(line, "DATUM", 5) || line_begins_with(line, "ZEIT", 4);
  unread_line(source, line);
  return header;
}

// The common record lines at the front of the source, read in one go per
// look ahead (where the processor has it, by their ranges alone:
// read_wide_range_lines, in runs of at most listing_range_lines; else and
// where it declines a line, read_common_record_lines, in runs of at most
// listing_batch_lines): each counted as a line, its records added to the
// block, its type key noted. Returns the line number of the last one read;
// header_next tells whether the line after them is seen to be the next step's header
// (begins_with_header).
std::uint64_t read_common_lines(Walk& walk, std::size_t width, std::uint64_t line_number,
                                BlockListing& block, BlockRange& range, bool& header_next) {
  LineReader& source = walk.source;
  const std::size_t columns = common_record_line_size(width);
  std::array<std::int64_t, listing_batch_records> nodes;  // NOLINT: set before they are read
  std::array<double, listing_batch_records> values;       // NOLINT: set before they are read
  for (;;) {
    // Both ways take a line only where every byte of it is of a kind its
    // fields allow (digits, blanks, signs, points, letters) or its CR LF or
    // LF: none is Ctrl-Z, so the bytes they look at need no search for one
    // first.
    const std::span<const char> ahead = peek_unsearched_bytes(source, max_line_piece + 1);
    if (ahead.empty() || !may_begin_common_line(ahead[0])) {
      RIVLOK_ASSERT(declined_by_both(walk, ahead, width));
      header_next = begins_with_header(ahead);
      return line_number;  // the next step's header, the next block's line, the end, ...
    }
    NumberLines read;
    if (walk.wide && width <= max_wide_node_column) {
      WideRanges folded;
      read = read_wide_range_lines(ahead, width, listing_range_lines, folded, walk.layouts);
      if (read.lines != 0) {
        add_ranges(range, folded);
      }
    }
    if (read.lines == 0) {
      read = read_common_record_lines(ahead, width, nodes, values, walk.shapes, walk.wide);
      if (read.lines == 0) {
        return line_number;
      }
      for (std::size_t k = 0; k < read.lines * records_per_line; ++k) {
        add_record(range, nodes[k], values[k]);
      }
    }
    const std::size_t records = read.lines * records_per_line;
    block.records += records;
    // Each line ends with LF or CR LF right after its columns.
    note_record_lines(walk.store.blocks, ahead.data(), read, columns, line_number + 1);
    count_lines(walk.sink, line_number, read.lines);
    skip_lines_free_of_ctrl_z(source, read.read);
  }
}

// Every time step, and in each the lines after its label up to the next
// step or the end: every block with its records. The common record line is
// read in one go (read_common_lines); every other line as the converter reads
// it.
void list_steps(Walk& walk) {
  LineReader& source = walk.source;
  BlockTable& blocks = walk.store.blocks;
  const ListingSink& sink = walk.sink;
  const int node_width = walk.node_width;
  const bool common_width = common_record_lines(node_width);
  std::array<Record, records_per_line> records{};
  BlockListing block;
  BlockRange range;
  Line line;
  TimeStep found;
  while (next_time_step(source, found)) {
    const StepListing step = start_step(walk, found);
    std::uint64_t line_number = walk.line_number;
    bool in_block = false;  // a local of its own, so that it stays in a register
    for (;;) {
      if (in_block && common_width) {
        bool header_next = false;
        line_number = read_common_lines(walk, static_cast<std::size_t>(node_width), line_number,
                                        block, range, header_next);
        if (header_next) {
          // The step ends here: next_data_type_line would read the header
          // and put it back, for next_time_step to read it again.
          RIVLOK_ASSERT(header_is_next(source));
          break;
        }
      }
      if (!next_data_type_line(source, nullptr, line)) {
        break;
      }
      count_line(sink, line_number);
      if (!is_record_line(line)) {
        if (in_block) {
          finish_block(block, range);
          close_block(walk, block);
        }
        open_block(walk, block, line, line_number);
        range = BlockRange{};
        in_block = true;
        continue;
      }
      if (in_block) {
        const std::size_t count = cut_record_line(line, node_width, records);
        for (std::size_t i = 0; i < count; ++i) {
          add_record(range, records[i].node, records[i].value);
        }
        block.records += count;
      }
      note_record_line(blocks, line.data, content_size(line), line_number);
    }
    if (in_block) {
      finish_block(block, range);
      close_block(walk, block);
    }
    walk.line_number = line_number;
    sink.step_end(sink.context, step);
  }
}

}  // namespace

ListingTotals list_source(LineReader& source, ListingStore& store, const ListingSink& sink) {
  SourceListing header;
  header.node_width = read_node_width(source, &header.width_from_num);
  sink.source(sink.context, header);
  Walk walk{source,
            store,
            sink,
            header.node_width,
            7,
            ListingTotals{},
            DoubleShapes{},
            wide_record_lines_available(),
            WideRangeLayouts{}};
  // (line_number 7: the header lines; when there are fewer, no step follows.)
  // Lines ahead of the first time step are passed over.
  Line line;
  while (next_data_type_line(source, nullptr, line)) {
    count_line(sink, walk.line_number);
  }
  list_steps(walk);
  return walk.totals;
}

}  // namespace rivlok
