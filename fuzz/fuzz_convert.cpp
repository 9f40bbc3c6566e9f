// libFuzzer target: converts a fuzzer-made source with a fuzzer-chosen type,
// time step and output node width through the real reading and writing code,
// and checks properties of the result, not only that nothing crashed:
//   - the target is well formed: the header line, then only record lines of
//     the net layout, every line ending CR LF;
//   - the same input converted twice, through block buffers of different
//     sizes, gives the same bytes and the same outcome;
//   - the search finds exactly what a plain search finds, written here from
//     the file format alone: the source cut into pieces by the text-mode rules
//     one byte at a time, each piece compared with strncmp as a C string. It
//     shares nothing with the product's line reading and skipping, so it
//     checks both the skipping and which pieces the search looks at;
//   - the quick record lines (whole lines and fields at once, values written
//     from their text's millionths) give exactly what the plain record loop
//     writes from where the plain search found the type;
//   - the quick field readers agree with the exact ones on every field they
//     accept, and a value field's double is the exact one's;
//   - the listing (rivlok-info) of the same source is true to the converter:
//     for every step and block it names, the converter with the listed
//     arguments finds the block and writes the listed number of records.
//
// Input layout (see FuzzedDataProvider): the output node width, the type,
// the time step, then the source bytes.
//
// CI runs it for a minute from the seeds in fuzz/corpus; a longer run:
//   cmake --preset fuzz && cmake --build --preset fuzz && mkdir -p build/fuzz-corpus &&
//   build/fuzz/fuzz/fuzz_convert -max_total_time=1800 -max_len=16384 build/fuzz-corpus fuzz/corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/fixed_format.h"
#include "net/net_writer.h"
#include "net/output_buffer.h"
#include "net/record_line_kernel.h"
#include "text/ascii_number.h"
#include "text/check.h"
#include "text/exact_double.h"
#include "text/line_reader.h"
#include "text/quick_fields.h"
#include "transient/listing.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"

// A fuzzer that runs past a broken invariant finds nothing: every
// RIVLOK_ASSERT of the code under test is checked here.
static_assert(RIVLOK_CHECKS_ON, "the fuzz build keeps the checks on (RIVLOK_CHECKS)");

namespace {

using namespace rivlok;

enum class Outcome { converted, no_time_step, no_data_type };

struct Result {
  Outcome outcome = Outcome::converted;
  std::string target;
};

void require(bool condition, const char* what) {
  if (!condition) {
    static_cast<void>(std::fprintf(stderr, "property violated: %s\n", what));
    std::abort();
  }
}

// The source's pieces as a reader delivers them, made the plain way: a CR
// before an LF dropped, Ctrl-Z the end, a piece ending after its LF or at
// 2047 characters. Each piece as a C string (its content ends at a NUL) and
// the offset in the source where the next piece begins.
struct PlainPiece {
  std::string text;
  std::size_t next = 0;
};

std::vector<PlainPiece> plain_pieces(const std::string& bytes) {
  std::vector<PlainPiece> pieces;
  std::string piece;
  std::size_t i = 0;
  for (; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    piece += bytes[i];
    if (bytes[i] == '\n' || piece.size() == 2047) {
      pieces.push_back({piece, i + 1});
      piece.clear();
    }
  }
  if (!piece.empty()) {
    pieces.push_back({piece, i});
  }
  return pieces;
}

struct PlainSearch {
  Outcome outcome = Outcome::no_time_step;
  std::size_t records_at = 0;  // where the piece after the data-type line begins
  int node_width = default_node_width;
};

// The time-step and data-type search as the file format states it, on the
// plain pieces: from the eighth piece on, DATUM or ZEIT and then the label
// (compared as text, count 10, or as a number); then, up to the next header,
// the first piece that begins with the type (count 4).
PlainSearch search_plainly(const std::string& bytes, const char* type, const char* timestep) {
  const std::vector<PlainPiece> pieces = plain_pieces(bytes);
  const auto starts = [&](std::size_t i, const char* text, std::size_t count) {
    return std::strncmp(pieces[i].text.c_str(), text, count) == 0;
  };
  double number = 0;
  const bool is_number =
      read_real(timestep, timestep + std::strlen(timestep), number, ExponentLetters::e_and_d);
  std::size_t i = 7;
  for (;; ++i) {
    if (i + 1 >= pieces.size()) {
      return {};  // no header with a label after it
    }
    if (starts(i, "DATUM", 5) && starts(i + 1, timestep, 10)) {
      break;
    }
    if (starts(i, "ZEIT", 4)) {
      const char* const label = pieces[i + 1].text.c_str();
      double time = 0;
      if (is_number && read_real(label, label + std::strlen(label), time) && time == number) {
        break;
      }
    }
    if (starts(i, "DATUM", 5) || starts(i, "ZEIT", 4)) {
      ++i;  // a label is never a header
    }
  }
  for (i += 2; i < pieces.size() && !starts(i, "DATUM", 5) && !starts(i, "ZEIT", 4); ++i) {
    if (starts(i, type, 4)) {
      // The seventh piece gives the node width: NUM and an integer, or 6.
      const char* const seventh = pieces[6].text.c_str();
      const int width = starts(6, "NUM", 3)
                            ? read_int_saturating(seventh + 3, seventh + std::strlen(seventh))
                            : default_node_width;
      return {Outcome::converted, pieces[i].next, width};
    }
  }
  return {Outcome::no_data_type, 0, default_node_width};
}

// The plain record loop: every line read and cut the exact way, every value
// written from its double.
void read_records_plainly(LineReader& source, int node_width, OutputBuffer& out,
                          const RecordFormat& format) {
  Line line;
  std::array<Record, records_per_line> records{};
  while (read_line(source, line)) {
    if (!is_record_line(line)) {
      unread_line(source, line);
      return;
    }
    const std::size_t count = cut_record_line(line, node_width, records);
    for (std::size_t i = 0; i < count; ++i) {
      write_net_record(out, format, records[i].value, records[i].node);
    }
  }
}

// The text of a node number from 0 to 99,999,999 right-aligned in 8 lanes
// with blanks before it, lane 0 in the lowest byte.
std::uint64_t node_text_lanes(std::int64_t node) {
  std::array<char, 16> text{};
  static_cast<void>(std::snprintf(text.data(), text.size(), "%8lld", static_cast<long long>(node)));
  std::uint64_t lanes = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    lanes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return lanes;
}

// The quick field readers on fuzzer-made fields: where they accept one, the
// exact readers give the same number (and the formatter the same rounding).
void check_quick_fields(const std::string& bytes) {
  const std::size_t last = std::min<std::size_t>(bytes.size(), 512);
  for (std::size_t at = 0; at + quick_value_field <= last; ++at) {
    const char* const field = bytes.data() + at;
    ValueShapes fresh;
    if (QuickValue quick;
        read_value_field_quickly<RecordValues::with_double>(field, quick, fresh)) {
      double exact = 0;
      require(read_real(field, field + quick_value_field, exact), "accepted value field is a real");
      require(std::bit_cast<std::uint64_t>(exact) == std::bit_cast<std::uint64_t>(quick.value),
              "quick value is exact");
      Millionths rounded;
      require(to_millionths(exact, rounded) && rounded == quick.rounded, "quick rounding is exact");
    }
    // The value reader that gives doubles: read_real's double, bit for bit.
    double exact_value = 0;
    double field_value = 0;
    const bool is_real = read_real(field, field + quick_value_field, exact_value);
    require(read_field_double(field, field + quick_value_field, field_value) == is_real &&
                (!is_real || std::bit_cast<std::uint64_t>(exact_value) ==
                                 std::bit_cast<std::uint64_t>(field_value)),
            "a field's double is read_real's");
    // With the shapes kept from every field of every run before: the same.
    static ValueShapes shapes;
    QuickValue for_writing;
    QuickValue both;
    QuickValue kept;
    ValueShapes none_kept;
    const bool accepted =
        read_value_field_quickly<RecordValues::with_double>(field, both, none_kept);
    require(read_value_field_quickly<RecordValues::with_double>(field, kept, shapes) == accepted &&
                (!accepted || (std::bit_cast<std::uint64_t>(kept.value) ==
                                   std::bit_cast<std::uint64_t>(both.value) &&
                               kept.rounded == both.rounded)),
            "a kept shape reads as a new one");
    require(read_value_field_quickly<RecordValues::for_writing>(field, for_writing, shapes) ==
                    accepted &&
                (!accepted || (for_writing.state == ValueState::digits
                                   ? Millionths{magnitude_of(for_writing.digits),
                                                for_writing.rounded.negative} == both.rounded
                                   : for_writing.rounded == both.rounded)),
            "the rounding alone is the rounding with the double");
    QuickValue for_ranges;
    require(
        read_value_field_quickly<RecordValues::for_ranges>(field, for_ranges, shapes) == accepted &&
            (!accepted ||
             (for_ranges.state == ValueState::rounded && for_ranges.rounded == both.rounded)),
        "the rounding in millionths is the rounding with the double");
    for (std::size_t width = 1; width <= max_quick_integer_field && at + 8 <= last; ++width) {
      std::int64_t quick = 0;
      std::int64_t exact = 0;
      std::uint64_t chars = 0;
      if (read_node_field_quickly<RecordValues::with_double>(field, width, quick, chars)) {
        require(read_integer(field, field + width, exact) && exact == quick, "quick node is exact");
        require(chars == 0 || chars == node_text_lanes(exact), "quick node text is the number's");
        Record record;
        require(read_node_field_quickly<RecordValues::for_writing>(field, width, record.node,
                                                                   record.node_chars) &&
                    node_number(record) == exact,
                "the node from its text is the number");
      }
    }
  }
}

// The ranges kernel (read_wide_range_lines) at every place of the
// fuzzer-made bytes and every node field width it takes: the lines it takes
// it passes over whole, and their smallest and largest nodes are the ones
// the exact way cuts, and the keys' doubles its smallest and largest values
// (equal, so bit for bit but for a zero's sign, which lists the same).
// Read with no layouts kept from an earlier call, and with the layouts kept
// from the calls at every earlier place (the quick ways on lines of a layout
// taken from other lines). Node widths first_width to last_width.
void check_range_lines(const std::string& bytes, std::size_t first_width = 1,
                       std::size_t last_width = max_wide_node_column) {
  if (!wide_record_lines_available()) {
    return;
  }
  const std::size_t last = std::min<std::size_t>(bytes.size(), 1024);
  std::array<Record, records_per_line> records{};
  WideRangeLayouts layouts;
  for (std::size_t width = first_width; width <= last_width; ++width) {
    for (std::size_t at = 0; at < 2 * last; ++at) {
      const std::span<const char> source(bytes.data() + at % last, last - at % last);
      WideRanges ranges;
      const NumberLines done = at < last ? read_wide_range_lines(source, width, 8, ranges)
                                         : read_wide_range_lines(source, width, 8, ranges, layouts);
      require(done.read <= source.size() && (done.lines == 0) == (done.read == 0),
              "the ranges kernel passes over whole lines");
      WideRanges exact;
      double value_min = std::numeric_limits<double>::infinity();
      double value_max = -std::numeric_limits<double>::infinity();
      std::size_t line_at = 0;
      for (std::size_t i = 0; i < done.lines; ++i) {
        const char* const end = static_cast<const char*>(
            std::memchr(source.data() + line_at, '\n', done.read - line_at));
        require(end != nullptr, "each line the ranges kernel takes ends with a line feed");
        const auto piece = static_cast<std::size_t>(end - source.data()) + 1 - line_at;
        const Line line(source.data() + line_at, piece);
        require(line.content_size == piece, "a line the ranges kernel takes holds no NUL");
        require(cut_record_line(line, static_cast<int>(width), records) == records_per_line,
                "a line the ranges kernel takes holds five records");
        for (const Record& record : records) {
          exact.node_min = std::min(exact.node_min, record.node);
          exact.node_max = std::max(exact.node_max, record.node);
          value_min = std::min(value_min, record.value);
          value_max = std::max(value_max, record.value);
        }
        line_at += piece;
      }
      require(line_at == done.read, "the ranges kernel passes over its lines alone");
      if (done.lines != 0) {
        require(ranges.node_min == exact.node_min && ranges.node_max == exact.node_max &&
                    range_key_value(ranges.key_min) == value_min &&
                    range_key_value(ranges.key_max) == value_max,
                "the ranges kernel finds the ranges the exact way finds");
      }
    }
  }
}

std::FILE* open_bytes(const std::string& bytes);

// Lines of a layout the ranges kernel's quick ways keep, then such a line
// with some of its columns changed as the fuzzer's first bytes say (a
// column, then one of the characters of the common fields), twice, read by
// check_range_lines at their node width: the changed lines against the
// layout of the first.
void check_layout_lines(const std::string& bytes) {
  constexpr std::string_view characters = " 0123456789.-+Ee";
  constexpr std::size_t most_changes = 8;
  for (const char* value : {"  124.0000", "1.2345E+02", "-1.234E-02"}) {
    for (const std::size_t width : {1U, 6U, 8U}) {
      std::string line;
      for (std::size_t k = 0; k < records_per_line; ++k) {
        line += std::string(width - 1, ' ') + static_cast<char>('1' + k) + value;
      }
      std::string changed = line;
      for (std::size_t i = 0; i + 1 < bytes.size() && i < 2 * most_changes; i += 2) {
        changed[static_cast<unsigned char>(bytes[i]) % changed.size()] =
            characters[static_cast<unsigned char>(bytes[i + 1]) % characters.size()];
      }
      std::string lines = line;
      lines += '\n';
      lines += changed;
      lines += "\r\n";
      lines += changed;
      lines += '\n';
      check_range_lines(lines, width, width);
    }
  }
}

// The record lines at the front of lines written the exact way: each cut by
// column, its values read as doubles and written from them.
std::string written_exactly(std::span<const char> lines, std::size_t count, int node_width,
                            const RecordFormat& format) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* target = open_memstream(&text, &size);
  require(target != nullptr, "stream opens");
  std::vector<char> block(2 * max_direct_write);
  OutputBuffer out = make_output_buffer(target, block);
  std::array<Record, records_per_line> records{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto* const end =
        static_cast<const char*>(std::memchr(lines.data() + at, '\n', lines.size() - at));
    require(end != nullptr, "a line the line way takes ends with a line feed");
    const auto piece = static_cast<std::size_t>(end - lines.data()) + 1 - at;
    const Line line(lines.data() + at, piece);
    require(line.content_size == piece, "a line the line way takes holds no NUL");
    const std::size_t records_cut = cut_record_line(line, node_width, records);
    require(records_cut == records_per_line, "a line the line way takes holds five records");
    for (std::size_t k = 0; k < records_cut; ++k) {
      write_net_record(out, format, records[k].value, records[k].node);
    }
    at += piece;
  }
  require(flush_output(out), "a memory stream writes without error");
  static_cast<void>(std::fclose(target));
  std::string written(text, size);
  std::free(text);
  return written;
}

// The line way (net/record_line_kernel.h) at every place of the fuzzer-made
// bytes, every node field width and node column: the lines it takes, it
// passes over whole (a line feed last, no NUL, no CR before it but as a CR
// LF) and writes exactly as the exact way writes their records.
void check_wide_lines(const std::string& bytes) {
  if (!wide_record_lines_available()) {
    return;
  }
  const std::size_t last = std::min<std::size_t>(bytes.size(), 1024);
  std::vector<char> target(8 * wide_line_target_room);
  for (std::size_t width = 1; width <= max_wide_node_field; ++width) {
    for (std::size_t at = 0; at < last; ++at) {
      const std::span<const char> source(bytes.data() + at, last - at);
      const std::size_t column = (at + width) % (max_wide_node_column + 1);
      const WideLines done = write_wide_lines(source, width, column, target);
      if (done.lines == 0) {
        require(done.read == 0 && done.written == 0, "nothing taken, nothing written");
        continue;
      }
      require(done.read <= source.size() && source[done.read - 1] == '\n',
              "the line way passes over whole lines");
      require(std::memchr(source.data(), '\x1a', done.read) == nullptr,
              "the line way passes over no Ctrl-Z");
      const std::string direct(target.data(), done.written);
      require(
          direct == written_exactly(source.first(done.read), done.lines, static_cast<int>(width),
                                    make_record_format(static_cast<int>(column))),
          "the line way writes what the exact way writes");
    }
  }
}

// The numbers kernel (read_wide_number_lines) at every place of the
// fuzzer-made bytes and every node field width it takes: the lines it takes
// it passes over whole, and their nodes and values are the ones the exact
// way cuts, bit for bit.
void check_number_lines(const std::string& bytes) {
  if (!wide_record_lines_available()) {
    return;
  }
  const std::size_t last = std::min<std::size_t>(bytes.size(), 1024);
  std::array<std::int64_t, std::size_t{8} * records_per_line> nodes{};
  std::array<double, std::size_t{8} * records_per_line> values{};
  std::array<Record, records_per_line> records{};
  for (std::size_t width = 1; width <= max_wide_node_column; ++width) {
    for (std::size_t at = 0; at < last; ++at) {
      const std::span<const char> source(bytes.data() + at, last - at);
      const NumberLines done = read_wide_number_lines(source, width, nodes, values);
      require(done.read <= source.size() && (done.lines == 0) == (done.read == 0),
              "the numbers kernel passes over whole lines");
      std::size_t line_at = 0;
      for (std::size_t i = 0; i < done.lines; ++i) {
        const char* const end = static_cast<const char*>(
            std::memchr(source.data() + line_at, '\n', done.read - line_at));
        require(end != nullptr, "each line the numbers kernel takes ends with a line feed");
        const auto piece = static_cast<std::size_t>(end - source.data()) + 1 - line_at;
        const Line line(source.data() + line_at, piece);
        require(line.content_size == piece, "a line the numbers kernel takes holds no NUL");
        require(cut_record_line(line, static_cast<int>(width), records) == records_per_line,
                "a line the numbers kernel takes holds five records");
        for (std::size_t k = 0; k < records_per_line; ++k) {
          require(nodes[i * records_per_line + k] == records[k].node &&
                      std::bit_cast<std::uint64_t>(values[i * records_per_line + k]) ==
                          std::bit_cast<std::uint64_t>(records[k].value),
                  "the numbers kernel reads what the exact way reads");
        }
        line_at += piece;
      }
      require(line_at == done.read, "the numbers kernel passes over its lines alone");
    }
  }
}

std::FILE* open_bytes(const std::string& bytes) {
  if (bytes.empty()) {
    return std::fopen("/dev/null", "rb");
  }
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

// Converts the source; plainly: with the plain search, and then the plain
// record loop from where it found the type.
// How a conversion reads the records: whole lines where the line way takes
// them and record by record otherwise (as the converter does), record by
// record only (as on a processor without AVX2), or plainly.
enum class Way { by_lines, by_records, plainly };

Result convert(const std::string& source_bytes, const char* type, const char* timestep,
               int output_width, std::size_t block_size, Way way) {
  const bool plainly = way == Way::plainly;
  const PlainSearch plain = plainly ? search_plainly(source_bytes, type, timestep) : PlainSearch{};
  const std::string plain_records =
      plain.outcome == Outcome::converted ? source_bytes.substr(plain.records_at) : std::string();
  std::FILE* source = open_bytes(plainly ? plain_records : source_bytes);
  char* target_text = nullptr;
  std::size_t target_size = 0;
  std::FILE* target = open_memstream(&target_text, &target_size);
  require(source != nullptr && target != nullptr, "streams open");
  std::vector<char> in_block(block_size);
  std::vector<char> out_block(2 * max_direct_write);
  LineReader reader = make_line_reader(source, in_block);
  OutputBuffer out = make_output_buffer(target, out_block);

  Result result;
  write_net_header(out, type);
  const RecordFormat format = make_record_format(output_width);
  if (plainly) {
    result.outcome = plain.outcome;
    if (plain.outcome == Outcome::converted) {
      read_records_plainly(reader, plain.node_width, out, format);
    }
  } else {
    const int node_width = read_node_width(reader);
    if (!find_time_step(reader, timestep)) {
      result.outcome = Outcome::no_time_step;
    } else if (!find_data_type(reader, type)) {
      result.outcome = Outcome::no_data_type;
    } else {
      if (way == Way::by_lines) {
        read_records(reader, node_width, RecordValues::for_writing, NetSink{&out, format});
      } else {
        read_records(reader, node_width, RecordValues::for_writing,
                     [&](const Record& record) { write_net_record(out, format, record); });
      }
    }
  }
  require(!reader.failed, "a memory stream reads without error");
  require(flush_output(out), "a memory stream writes without error");
  static_cast<void>(std::fclose(source));
  static_cast<void>(std::fclose(target));
  result.target.assign(target_text, target_size);
  std::free(target_text);
  return result;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One record line without its CR LF: the value right-aligned in at least 14
// columns, two blanks, the node number laid out as the format says, a comma.
void check_record_line(const std::string& line, const RecordFormat& format) {
  require(line.size() >= 14 + 2 + 1 + 1, "record line long enough");
  require(line.back() == ',', "record line ends with a comma");
  const std::size_t blanks = line.find("  ", line.find_first_not_of(' '));
  require(blanks != std::string::npos, "two blanks after the value");
  const std::string value =
      line.substr(line.find_first_not_of(' '), blanks - line.find_first_not_of(' '));
  require(blanks == std::max<std::size_t>(14, value.size()), "value right-aligned in 14 columns");
  std::size_t at = value[0] == '-' ? 1 : 0;
  if (value.substr(at) != "1.#INF00") {
    const std::size_t point = value.find('.');
    require(point != std::string::npos && point > at && value.size() == point + 7,
            "value has six decimals");
    for (std::size_t i = at; i < value.size(); ++i) {
      require(i == point || is_digit(value[i]), "value is digits and a point");
    }
  }
  const std::string node = line.substr(blanks + 2, line.size() - 1 - (blanks + 2));
  const std::size_t first = node.find_first_not_of(' ');
  const std::size_t last = node.find_last_not_of(' ');
  require(first != std::string::npos, "node number present");
  const std::string digits = node.substr(first, last - first + 1);
  at = digits[0] == '-' ? 1 : 0;
  require(digits.size() > at && digits.size() <= 20, "node number size");
  for (std::size_t i = at; i < digits.size(); ++i) {
    require(is_digit(digits[i]), "node number is digits");
  }
  require(node.size() == std::max<std::size_t>(digits.size(), format.node_width),
          "node column as wide as the format says");
  require(format.left_aligned ? first == 0 : last == node.size() - 1, "node alignment");
}

void check_target(const Result& result, const char* type, const RecordFormat& format) {
  std::string header;
  for (const char* p = type; *p != '\0'; ++p) {
    header += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  }
  header += "\r\n";
  require(result.target.compare(0, header.size(), header) == 0, "header line is the type");
  if (result.outcome != Outcome::converted) {
    require(result.target == header, "a failed search leaves the header alone");
  }
  for (std::size_t at = header.size(); at < result.target.size();) {
    const std::size_t end = result.target.find("\r\n", at);
    require(end != std::string::npos, "every line ends with CR LF");
    check_record_line(result.target.substr(at, end - at), format);
    at = end + 2;
  }
}

}  // namespace

struct ListedBlock {
  std::string type;
  std::uint64_t records = 0;
};

struct ListedStep {
  std::string argument;
  bool reachable = false;  // an argument picks it, and no earlier step
  std::vector<ListedBlock> blocks;
};

constexpr std::size_t checked_steps = 6;
constexpr std::size_t checked_blocks = 6;

ListingStore listing_store;

void check_listing(const std::string& source_bytes) {
  std::FILE* source = open_bytes(source_bytes);
  require(source != nullptr, "stream opens");
  std::vector<char> block(min_reader_capacity);
  LineReader reader = make_line_reader(source, block);
  listing_store.steps = StepTable{};
  std::vector<ListedStep> steps;
  ListingSink sink;
  sink.context = &steps;
  sink.source = [](void*, const SourceListing&) {};
  sink.step = [](void* c, const StepListing& step) {
    auto& list = *static_cast<std::vector<ListedStep>*>(c);
    ListedStep listed;
    listed.argument = step.argument.text.data();
    listed.reachable = step.argument.exists && step.shadow.shadow == Shadow::none;
    list.push_back(listed);
  };
  sink.block = [](void* c, const BlockListing& b) {
    auto& list = *static_cast<std::vector<ListedStep>*>(c);
    if (b.shadow == Shadow::none) {
      list.back().blocks.push_back({std::string(b.type.data(), b.type_size), b.records});
    }
  };
  sink.step_end = [](void*, const StepListing&) {};
  list_source(reader, listing_store, sink);
  require(!reader.failed, "a memory stream reads without error");
  static_cast<void>(std::fclose(source));
  for (std::size_t s = 0; s < std::min(steps.size(), checked_steps); ++s) {
    if (!steps[s].reachable) {
      continue;
    }
    for (std::size_t b = 0; b < std::min(steps[s].blocks.size(), checked_blocks); ++b) {
      const ListedBlock& listed = steps[s].blocks[b];
      const Result result = convert(source_bytes, listed.type.c_str(), steps[s].argument.c_str(), 6,
                                    min_reader_capacity, Way::by_lines);
      require(result.outcome == Outcome::converted, "a listed block is found with its arguments");
      const auto lines =
          static_cast<std::uint64_t>(std::count(result.target.begin(), result.target.end(), '\n'));
      const auto header_lines =
          static_cast<std::uint64_t>(std::count(listed.type.begin(), listed.type.end(), '\n')) + 1;
      require(lines - header_lines == listed.records, "the listed record count is written");
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int output_width = provider.ConsumeIntegralInRange<int>(-24, 24);
  const std::string type = provider.ConsumeRandomLengthString(12);
  const std::string timestep = provider.ConsumeRandomLengthString(24);
  const std::string source = provider.ConsumeRemainingBytesAsString();
  // Command-line words hold no NUL: their C strings end at the first one.
  const char* const type_word = type.c_str();
  const char* const timestep_word = timestep.c_str();

  check_quick_fields(source);
  check_wide_lines(source);
  check_number_lines(source);
  check_range_lines(source);
  check_layout_lines(source);
  const Result first =
      convert(source, type_word, timestep_word, output_width, min_reader_capacity, Way::by_lines);
  const Result again = convert(source, type_word, timestep_word, output_width,
                               std::size_t{64} * 1024, Way::by_lines);
  const Result by_records =
      convert(source, type_word, timestep_word, output_width, min_reader_capacity, Way::by_records);
  const Result plain =
      convert(source, type_word, timestep_word, output_width, min_reader_capacity, Way::plainly);
  require(first.outcome == again.outcome && first.target == again.target,
          "the same input gives the same result");
  require(first.outcome == by_records.outcome && first.target == by_records.target,
          "the line way and the record way agree");
  require(first.outcome == plain.outcome && first.target == plain.target,
          "the search and the record lines agree with the plain ones");
  check_target(first, type_word, make_record_format(output_width));
  check_listing(source);
  return 0;
}
