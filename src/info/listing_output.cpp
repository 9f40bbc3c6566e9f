#include "info/listing_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "net/fixed_format.h"
#include "system/console.h"
#include "text/check.h"
#include "text/decimal_text.h"
#include "text/file_text.h"
#include "text/shortest.h"

namespace rivlok {

namespace {

// Keeps bytes of the steps' part: in memory up to the limit, then in a
// temporary file. After a failure nothing more is kept.
void hold(HeldOutput& held, std::string_view bytes) {
  if (held.error != 0 || bytes.empty()) {
    return;
  }
  if (held.spill == nullptr && held.memory.size() + bytes.size() <= held.memory_limit) {
    held.memory.insert(held.memory.end(), bytes.begin(), bytes.end());
    return;
  }
  if (held.spill == nullptr) {
    errno = 0;
    held.spill = std::tmpfile();
    if (held.spill == nullptr) {
      held.error = errno != 0 ? errno : EIO;
      return;
    }
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), held.spill) != bytes.size()) {
    held.error = errno != 0 ? errno : EIO;
  }
}

// Writes bytes to the stream; after a failure (its reason kept) nothing more.
void write_out(ListingWriter& writer, std::string_view bytes) {
  if (writer.write_error != 0 || bytes.empty()) {
    return;
  }
  errno = 0;
  write_text(writer.stream, bytes);
  if (std::ferror(writer.stream) != 0) {
    writer.write_error = errno != 0 ? errno : EIO;
  }
}

void flush(ListingWriter& writer) {
  const std::string_view bytes(writer.buffer.data(), writer.size);
  if (writer.holding) {
    hold(writer.held, bytes);
  } else {
    write_out(writer, bytes);
  }
  writer.size = 0;
}

// Writes what was held to the stream, and lets go of it.
void write_held(ListingWriter& writer) {
  HeldOutput& held = writer.held;
  write_out(writer, std::string_view(held.memory.data(), held.memory.size()));
  std::vector<char>().swap(held.memory);
  if (held.spill == nullptr) {
    return;
  }
  errno = 0;
  if (held.error == 0 && std::fseek(held.spill, 0, SEEK_SET) != 0) {
    held.error = errno != 0 ? errno : EIO;
  }
  while (held.error == 0) {
    const std::size_t got = std::fread(writer.buffer.data(), 1, writer.buffer.size(), held.spill);
    write_out(writer, std::string_view(writer.buffer.data(), got));
    if (got < writer.buffer.size()) {
      if (std::ferror(held.spill) != 0) {
        held.error = errno != 0 ? errno : EIO;
      }
      break;
    }
  }
  static_cast<void>(std::fclose(held.spill));  // a temporary file: deleted as it closes
  held.spill = nullptr;
}

// The listing is written event by event straight into the buffer: each
// step's and block's lines are put at a cursor after room for the most they
// can take has been made (reserve), and the cursor is taken over at the end
// (commit). Nothing is allocated; a text that needs escapes goes through
// text_scratch, which is kept for the run.

// The most characters a text of size bytes takes quoted: every byte as an
// escape of six characters at most (\u followed by four hex digits; a
// character of three bytes is escaped as one), and the quotes.
constexpr std::size_t quoted_room(std::size_t size) { return 6 * size + 2; }

// The most an argument takes written by put_argument or put_json_argument.
constexpr std::size_t argument_room = 6 * max_argument_chars + 2;

// Makes room for count characters at the end of the buffer; returns where
// they go.
char* reserve(ListingWriter& writer, std::size_t count) {
  RIVLOK_ASSERT(count <= writer.buffer.size());
  if (writer.buffer.size() - writer.size < count) {
    flush(writer);
  }
  return writer.buffer.data() + writer.size;
}

// Takes the characters put since reserve up to end.
void commit(ListingWriter& writer, const char* end) {
  writer.size = static_cast<std::size_t>(end - writer.buffer.data());
  RIVLOK_ASSERT(writer.size <= writer.buffer.size());
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_char(char* out, char c) {
  *out = c;
  return out + 1;
}

// An integer as std::to_chars writes it (text/decimal_text.h): out has room
// for max_decimal_chars.
template <class Integer>
char* put_integer(char* out, Integer value) {
  if constexpr (std::is_signed_v<Integer>) {
    return put_decimal(out, static_cast<std::int64_t>(value));
  } else {
    return put_decimal(out, static_cast<std::uint64_t>(value));
  }
}

// A count or line number right-aligned in width columns (at most
// max_decimal_chars): the blanks, then the digits over their last ones. out
// has room for width + max_decimal_chars (put_decimal_digits stores words of
// eight).
char* put_integer(char* out, std::uint64_t value, std::size_t width) {
  RIVLOK_ASSERT(width >= 1 && width <= max_decimal_chars);
  if (value < 10) {
    std::memset(out, ' ', width);  // the usual count of one digit
    out[width - 1] = static_cast<char>('0' + value);
    return out + width;
  }
  const std::size_t count = decimal_digit_count(value);
  if (count >= width) {
    put_decimal_digits(out, value, count);
    return out + count;
  }
  std::memset(out, ' ', width);
  put_decimal_digits(out + (width - count), value, count);
  return out + width;
}

char* put_shortest(char* out, double value) { return out + write_shortest(value, out); }

char* put_value(char* out, const ListedValue& value) {
  return out + write_listed_value(value, out);
}

constexpr char hex_digits[] = "0123456789abcdef";

// Whether every byte of text is printable ASCII other than " and \: then it
// is its own quoted text between the quotes, one column a byte.
constexpr std::array<std::uint8_t, 256> plain_bytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0x20; byte < 0x7f; ++byte) {
    table[byte] = byte != '"' && byte != '\\' ? 1 : 0;
  }
  return table;
}();

bool is_plain_ascii(std::string_view text) {
  std::uint8_t plain = 1;  // every byte looked at, without a branch for each
  for (const char c : text) {
    plain &= plain_bytes[static_cast<unsigned char>(c)];
  }
  return plain != 0;
}

// An argument of plain ASCII (is_plain_ascii) between its quotes, as both
// forms write it: its text copied as the whole array it lies in, the bytes
// past it overwritten next (argument_room leaves room for them).
char* put_plain_argument(char* out, const StepArgument& argument, std::size_t size) {
  out = put_char(out, '"');
  std::memcpy(out, argument.text.data(), max_argument_chars);
  return put_char(out + size, '"');
}

// An argument that picks a step, as the bytes to type, in double quotes:
// printable ASCII as it is, every other byte as an escape (\n, \r, \t, \",
// \\, \xNN).
char* put_argument(char* out, const StepArgument& argument) {
  const std::string_view text = argument.text.data();
  if (is_plain_ascii(text)) {
    return put_plain_argument(out, argument, text.size());
  }
  out = put_char(out, '"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\n':
        out = put(out, "\\n");
        break;
      case '\r':
        out = put(out, "\\r");
        break;
      case '\t':
        out = put(out, "\\t");
        break;
      case '"':
        out = put(out, "\\\"");
        break;
      case '\\':
        out = put(out, "\\\\");
        break;
      default:
        if (byte >= 0x20 && byte < 0x7f) {
          out = put_char(out, c);
        } else {
          const std::array<char, 4> escape = {'\\', 'x', hex_digits[byte >> 4U],
                                              hex_digits[byte & 15U]};
          out = put(out, std::string_view(escape.data(), escape.size()));
        }
    }
  }
  return put_char(out, '"');
}

// Text from the file or a path, quoted by the one rule for such text
// (text/file_text.h): what people see and a JSON string alike. quoted_room
// of the text's size must be reserved. columns: the characters written (each
// one column wide).
char* put_quoted(ListingWriter& writer, char* out, std::string_view text,
                 std::size_t* columns = nullptr) {
  if (is_plain_ascii(text)) {
    if (columns != nullptr) {
      *columns = text.size() + 2;
    }
    out = put_char(out, '"');
    out = put(out, text);
    return put_char(out, '"');
  }
  writer.text_scratch.clear();
  append_quoted_text(writer.text_scratch, text);
  if (columns != nullptr) {
    *columns = static_cast<std::size_t>(
        std::count_if(writer.text_scratch.begin(), writer.text_scratch.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80; }));
  }
  RIVLOK_ASSERT(writer.text_scratch.size() <= quoted_room(text.size()));
  return put(out, writer.text_scratch);
}

// An argument in JSON: bytes as typed, each beyond printable ASCII as \u00XX
// with the byte's value (so encoding the string as Latin-1 gives the bytes).
char* put_json_argument(char* out, const StepArgument& argument) {
  const std::string_view text = argument.text.data();
  if (is_plain_ascii(text)) {
    return put_plain_argument(out, argument, text.size());
  }
  out = put_char(out, '"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out = put_char(out, '\\');
      out = put_char(out, c);
    } else if (byte >= 0x20 && byte < 0x7f) {
      out = put_char(out, c);
    } else {
      const std::array<char, 6> escape = {
          '\\', 'u', '0', '0', hex_digits[byte >> 4U], hex_digits[byte & 15U]};
      out = put(out, std::string_view(escape.data(), escape.size()));
    }
  }
  return put_char(out, '"');
}

// A spelling of write_shortest's: max_shortest_chars bytes readable at its
// start, and as many of room at out (the bytes after it may be written).
char* put_spelling(char* out, std::string_view spelling) {
  RIVLOK_ASSERT(spelling.size() <= max_shortest_chars);
  std::memcpy(out, spelling.data(), max_shortest_chars);
  return out + spelling.size();
}

// The most put_json_time and put_json_time_text write.
constexpr std::size_t json_time_room = max_shortest_chars + 2;

// A number as JSON takes it: infinities and a negative zero (which JSON
// readers turn into 0) are null; their text goes into a field of its own.
// spelling: the time's, as put_spelling takes it.
char* put_json_time(char* out, bool has_time, double time, std::string_view spelling) {
  if (has_time && std::isfinite(time) && !(time == 0.0 && std::signbit(time))) {
    return put_spelling(out, spelling);
  }
  return put(out, "null");
}

char* put_json_time_text(char* out, bool has_time, std::string_view spelling) {
  if (!has_time) {
    return put(out, "null");
  }
  out = put_char(out, '"');
  out = put_spelling(out, spelling);
  return put_char(out, '"');
}

// A value as the net file writes it (write_listed_value: its text, once for
// both fields), as a JSON number where it is one (all but the infinities,
// written 1.#INF00); the text itself goes into a field of its own. At most
// max_fixed_chars.
char* put_json_value(char* out, std::string_view text) {
  const std::size_t digit_at = text[0] == '-' ? 1 : 0;
  const bool is_number = text.size() > digit_at && text[digit_at] >= '0' && text[digit_at] <= '9' &&
                         text.find('#') == std::string_view::npos;
  return put(out, is_number ? text : "null");
}

char* put_json_value_text(char* out, std::string_view text) {
  out = put_char(out, '"');
  out = put(out, text);
  return put_char(out, '"');
}

// The summary's pieces, each with room made for it.

void append(ListingWriter& writer, std::string_view text) {
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), writer.buffer.size());
    commit(writer, put(reserve(writer, take), text.substr(0, take)));
    text.remove_prefix(take);
  }
}

void append_char(ListingWriter& writer, char c) { append(writer, std::string_view(&c, 1)); }

template <class Integer>
void append_integer(ListingWriter& writer, Integer value) {
  commit(writer, put_integer(reserve(writer, max_decimal_chars), value));
}

void append_shortest(ListingWriter& writer, double value) {
  commit(writer, put_shortest(reserve(writer, max_shortest_chars), value));
}

// Quoted text of any size (a path may be longer than the buffer holds).
void append_quoted(ListingWriter& writer, std::string_view text) {
  writer.text_scratch.clear();
  append_quoted_text(writer.text_scratch, text);
  append(writer, writer.text_scratch);
}

void append_quoted(ListingWriter& writer, const char* text, std::size_t size) {
  append_quoted(writer, std::string_view(text, size));
}

void append_json_time(ListingWriter& writer, bool has_time, double time) {
  std::array<char, max_shortest_chars> text{};
  const std::string_view spelling(text.data(), has_time ? write_shortest(time, text.data()) : 0);
  commit(writer, put_json_time(reserve(writer, json_time_room), has_time, time, spelling));
}

void append_json_time_text(ListingWriter& writer, bool has_time, double time) {
  std::array<char, max_shortest_chars> text{};
  const std::string_view spelling(text.data(), has_time ? write_shortest(time, text.data()) : 0);
  commit(writer, put_json_time_text(reserve(writer, json_time_room), has_time, spelling));
}

// The label as written: its content without the line feed.
std::string_view label_text(Line label) {
  const std::size_t size = content_size(label);
  return {label.data, size - (size != 0 && label.data[size - 1] == '\n' ? 1 : 0)};
}

std::string_view argument_text(const StepListing& step) { return step.argument.text.data(); }

bool is_shortest_spelling(std::string_view text, double value) {
  std::array<char, max_shortest_chars> shortest{};
  return text == std::string_view(shortest.data(), write_shortest(value, shortest.data()));
}

// The shortest spelling of a step's time (has_time), for put_spelling: in
// text, or where no DATUM step came before this one, its argument's text
// itself. Then no earlier label takes a spelling of the time but one that
// holds the same number (step_arguments.h), which takes every spelling: the
// argument is the natural one, the shortest spelling, whether the step is
// shadowed or not. (A ZEIT step has an argument exactly when its label holds
// a number.)
std::string_view time_spelling(const ListingWriter& writer, const StepListing& step,
                               std::array<char, max_shortest_chars>& text) {
  RIVLOK_ASSERT(step.has_time && step.kind == TimeStepKind::zeit && step.argument.exists);
  if (writer.summary.datum_steps == 0) {
    const std::string_view argument = argument_text(step);
    static_assert(sizeof step.argument.text >= max_shortest_chars);
    RIVLOK_ASSERT(is_shortest_spelling(argument, step.time));
    return argument;
  }
  return {text.data(), write_shortest(step.time, text.data())};
}

std::string_view type_text(const std::array<char, type_chars>& type, std::size_t size) {
  return {type.data(), size};
}

// ---- the summary, written first

void write_text_summary(ListingWriter& writer) {
  const SourceListing& source = writer.source;
  const FileSummary& summary = writer.summary;
  append(writer, "source: ");
  append_quoted(writer, writer.source_path, std::strlen(writer.source_path));
  append(writer, "\nnode field width: ");
  append_integer(writer, source.node_width);
  append(writer, source.width_from_num ? " (NUM on line 7)\n" : " (default: no NUM on line 7)\n");
  append(writer, "time steps: ");
  append_integer(writer, summary.steps);
  append(writer, " (");
  append_integer(writer, summary.zeit_steps);
  append(writer, " ZEIT, ");
  append_integer(writer, summary.datum_steps);
  append(writer, " DATUM)\ntimes: ");
  if (summary.times == 0) {
    append(writer, "none");
  } else {
    append(writer, "first ");
    append_shortest(writer, summary.first_time);
    append(writer, ", last ");
    append_shortest(writer, summary.last_time);
  }
  append(writer, "\ndates: ");
  if (summary.datum_steps == 0) {
    append(writer, "none");
  } else {
    append(writer, "first ");
    append_quoted(writer, summary.first_date.text.data(), summary.first_date.size);
    append(writer, ", last ");
    append_quoted(writer, summary.last_date.text.data(), summary.last_date.size);
  }
  append(writer, "\ndata types: ");
  if (summary.types.empty()) {
    append(writer, "none");
  }
  for (std::size_t i = 0; i < summary.types.size(); ++i) {
    const TypeCount& type = summary.types[i];
    append(writer, i == 0 ? "" : ", ");
    append_quoted(writer, type.type.data(), type.type_size);
    append(writer, " in ");
    append_integer(writer, type.steps);
    append(writer, type.steps == 1 ? " step" : " steps");
  }
  if (!summary.types_complete) {
    append(writer, ", and more (not counted)");
  }
  append(writer, "\nnodes: ");
  if (summary.records == 0) {
    append(writer, "none");
  } else {
    append_integer(writer, summary.node_min);
    append(writer, " to ");
    append_integer(writer, summary.node_max);
  }
  append(writer, "\nrecords: ");
  append_integer(writer, summary.records);
  append(writer, " in ");
  append_integer(writer, summary.blocks);
  append(writer, summary.blocks == 1 ? " data-type block\n" : " data-type blocks\n");
}

void write_json_summary(ListingWriter& writer) {
  const SourceListing& source = writer.source;
  const FileSummary& summary = writer.summary;
  append(writer, "{\n  \"format_version\": ");
  append_integer(writer, json_format_version);
  append(writer, ",\n  \"source\": ");
  append_quoted(writer, writer.source_path);
  append(writer, ",\n  \"node_width\": ");
  append_integer(writer, source.node_width);
  append(writer, ",\n  \"node_width_from\": ");
  append(writer, source.width_from_num ? "\"NUM\"" : "\"default\"");
  append(writer, ",\n  \"summary\": {\"step_count\": ");
  append_integer(writer, summary.steps);
  append(writer, ", \"zeit_steps\": ");
  append_integer(writer, summary.zeit_steps);
  append(writer, ", \"datum_steps\": ");
  append_integer(writer, summary.datum_steps);
  append(writer, ", \"block_count\": ");
  append_integer(writer, summary.blocks);
  append(writer, ", \"record_count\": ");
  append_integer(writer, summary.records);
  const bool times = summary.times != 0;
  append(writer, ",\n    \"first_time\": ");
  append_json_time(writer, times, summary.first_time);
  append(writer, ", \"first_time_text\": ");
  append_json_time_text(writer, times, summary.first_time);
  append(writer, ", \"last_time\": ");
  append_json_time(writer, times, summary.last_time);
  append(writer, ", \"last_time_text\": ");
  append_json_time_text(writer, times, summary.last_time);
  append(writer, ",\n    \"first_date\": ");
  if (summary.datum_steps == 0) {
    append(writer, "null, \"last_date\": null");
  } else {
    append_quoted(writer, summary.first_date.text.data(), summary.first_date.size);
    append(writer, ", \"last_date\": ");
    append_quoted(writer, summary.last_date.text.data(), summary.last_date.size);
  }
  append(writer, ",\n    \"node_min\": ");
  if (summary.records == 0) {
    append(writer, "null, \"node_max\": null");
  } else {
    append_integer(writer, summary.node_min);
    append(writer, ", \"node_max\": ");
    append_integer(writer, summary.node_max);
  }
  append(writer, ",\n    \"types\": [");
  for (std::size_t i = 0; i < summary.types.size(); ++i) {
    const TypeCount& type = summary.types[i];
    append(writer, i == 0 ? "{\"type\": " : ", {\"type\": ");
    append_quoted(writer, type.type.data(), type.type_size);
    append(writer, ", \"steps\": ");
    append_integer(writer, type.steps);
    append_char(writer, '}');
  }
  append(writer, "], \"types_complete\": ");
  append(writer, summary.types_complete ? "true" : "false");
  append(writer, "},\n  \"steps\": [");
}

// ---- a time step, each written in one go

// The most a step's lines take: its label and argument as escaped as they
// can be, and room for the numbers and words around them.
std::size_t step_room(const StepListing& step) {
  return quoted_room(label_text(step.label).size()) + argument_room + 512;
}

void write_text_step(ListingWriter& writer, const StepListing& step) {
  char* out = reserve(writer, step_room(step));
  out = put(out, "\nstep ");
  out = put_integer(out, step.ordinal);
  out = put(out, "  ");
  out = put(out, keyword_of(step.kind));
  out = put_char(out, ' ');
  out = put_quoted(writer, out, label_text(step.label));
  if (step.has_time) {
    std::array<char, max_shortest_chars> text{};
    out = put(out, "  time ");
    out = put_spelling(out, time_spelling(writer, step, text));
  }
  out = put(out, "  line ");
  out = put_integer(out, step.line);
  out = put(out, "\n  ");
  if (!step.argument.exists) {
    out = put(out, "no argument picks it: its label holds no number");
  } else if (step.shadow.shadow == Shadow::earlier) {
    out = put(out, "shadowed by step ");
    out = put_integer(out, step.shadow.step);
    out = put(out, ": argument ");
    out = put_argument(out, step.argument);
    out = put(out, " picks that one");
  } else {
    out = put(out, "argument ");
    out = put_argument(out, step.argument);
    if (step.shadow.shadow == Shadow::unknown) {
      out = put(out, " (whether an earlier step takes it is unknown)");
    }
  }
  commit(writer, put_char(out, '\n'));
}

// One line per step; its types follow at the step's end.
void write_brief_step(ListingWriter& writer, const StepListing& step) {
  char* out = reserve(writer, step_room(step));
  if (step.ordinal == 1) {
    out = put_char(out, '\n');
  }
  out = put_integer(out, step.ordinal, 6);
  out = put(out, step.kind == TimeStepKind::datum ? "  DATUM  " : "  ZEIT   ");
  out = put_quoted(writer, out, label_text(step.label));
  if (!step.argument.exists) {
    out = put(out, "  no argument (no number)");
  } else if (step.shadow.shadow == Shadow::earlier) {
    out = put(out, "  shadowed by step ");
    out = put_integer(out, step.shadow.step);
  } else {
    out = put(out, "  argument ");
    out = put_argument(out, step.argument);
    if (step.shadow.shadow == Shadow::unknown) {
      out = put(out, " (shadowing unknown)");
    }
  }
  commit(writer, out);
}

void write_json_step(ListingWriter& writer, const StepListing& step) {
  char* out = reserve(writer, step_room(step) + 2 * json_time_room);
  out = put(out, step.ordinal == 1 ? "\n    {" : ",\n    {");
  out = put(out, "\"step\": ");
  out = put_integer(out, step.ordinal);
  out = put(out, ", \"keyword\": \"");
  out = put(out, keyword_of(step.kind));
  out = put(out, "\", \"label\": ");
  out = put_quoted(writer, out, label_text(step.label));
  std::array<char, max_shortest_chars> text{};
  const std::string_view spelling = step.has_time ? time_spelling(writer, step, text) : "";
  out = put(out, ", \"time\": ");
  out = put_json_time(out, step.has_time, step.time, spelling);
  out = put(out, ", \"time_text\": ");
  out = put_json_time_text(out, step.has_time, spelling);
  out = put(out, ", \"line\": ");
  out = put_integer(out, step.line);
  out = put(out, ",\n     \"argument\": ");
  out = step.argument.exists ? put_json_argument(out, step.argument) : put(out, "null");
  out = put(out, ", \"shadowed_by\": ");
  out =
      step.shadow.shadow == Shadow::earlier ? put_integer(out, step.shadow.step) : put(out, "null");
  out = put(out, ", \"shadowing_unknown\": ");
  out = put(out, step.shadow.shadow == Shadow::unknown ? "true" : "false");
  if (!writer.brief) {
    out = put(out, ",\n     \"blocks\": [");
  }
  commit(writer, out);
}

// ---- a data-type block, written in one go

// The most a block's lines take: its line's text as escaped as it can be,
// its type, four values and room for the numbers and words around them.
std::size_t block_room(const BlockListing& block) {
  return quoted_room(block.text_size) + quoted_room(type_chars) + 4 * max_fixed_chars + 512;
}

void write_text_block(ListingWriter& writer, const BlockListing& block) {
  char* out = reserve(writer, block_room(block));
  if (writer.blocks_in_step == 1) {
    out = put(out, "      line  type      records  nodes, values\n");
  }
  out = put_integer(out, block.line, 10);
  out = put(out, "  ");
  std::size_t columns = 0;
  out = put_quoted(writer, out, type_text(block.type, block.type_size), &columns);
  for (; columns < 6; ++columns) {
    out = put_char(out, ' ');
  }
  out = put_integer(out, block.records, 11);
  if (block.records != 0) {
    out = put(out, "  ");
    out = put_integer(out, block.node_min);
    out = put(out, " to ");
    out = put_integer(out, block.node_max);
    out = put(out, ", ");
    out = put_value(out, block.value_min);
    out = put(out, " to ");
    out = put_value(out, block.value_max);
  }
  if (block.shadow == Shadow::earlier) {
    out = put(out, "  (shadowed by line ");
    out = put_integer(out, block.shadow_line);
    out = put(out, ")");
  } else if (block.shadow == Shadow::unknown) {
    out = put(out, "  (shadowing unknown)");
  }
  commit(writer, put_char(out, '\n'));
}

void write_json_block(ListingWriter& writer, const BlockListing& block) {
  char* out = reserve(writer, block_room(block));
  out = put(out, writer.blocks_in_step == 1 ? "\n       {" : ",\n       {");
  out = put(out, "\"line\": ");
  out = put_integer(out, block.line);
  out = put(out, ", \"type\": ");
  out = put_quoted(writer, out, type_text(block.type, block.type_size));
  out = put(out, ", \"shadowed_by_line\": ");
  out = block.shadow == Shadow::earlier ? put_integer(out, block.shadow_line) : put(out, "null");
  out = put(out, ", \"shadowing_unknown\": ");
  out = put(out, block.shadow == Shadow::unknown ? "true" : "false");
  out = put(out, ", \"records\": ");
  out = put_integer(out, block.records);
  if (block.records != 0) {
    out = put(out, ",\n        \"node_min\": ");
    out = put_integer(out, block.node_min);
    out = put(out, ", \"node_max\": ");
    out = put_integer(out, block.node_max);
    std::array<char, max_fixed_chars> min_text;  // NOLINT: set before it is read
    std::array<char, max_fixed_chars> max_text;  // NOLINT: set before it is read
    const std::string_view value_min(min_text.data(),
                                     write_listed_value(block.value_min, min_text.data()));
    const std::string_view value_max(max_text.data(),
                                     write_listed_value(block.value_max, max_text.data()));
    out = put(out, ", \"value_min\": ");
    out = put_json_value(out, value_min);
    out = put(out, ", \"value_max\": ");
    out = put_json_value(out, value_max);
    out = put(out, ",\n        \"value_min_text\": ");
    out = put_json_value_text(out, value_min);
    out = put(out, ", \"value_max_text\": ");
    out = put_json_value_text(out, value_max);
  } else {
    out = put(out,
              ",\n        \"node_min\": null, \"node_max\": null, \"value_min\": null, "
              "\"value_max\": null,\n        \"value_min_text\": null, \"value_max_text\": null");
  }
  out = put(out, ",\n        \"header_line\": ");
  out = put_quoted(writer, out, std::string_view(block.text, block.text_size));
  commit(writer, put_char(out, '}'));
}

// The types the step holds records of: a field after the blocks in JSON,
// the end of the line in the brief listing. Each type with room made for it.
void write_step_types(ListingWriter& writer) {
  const StepTypes& types = writer.step_types;
  if (!writer.json) {
    append(writer, types.count == 0 ? "  types: none" : "  types:");
  }
  for (std::size_t i = 0; i < types.count; ++i) {
    char* out = reserve(writer, quoted_room(type_chars) + 2);
    if (writer.json) {
      out = put(out, i == 0 ? "" : ", ");
    } else {
      out = put_char(out, ' ');
    }
    out = put_quoted(writer, out, type_text(types.types[i], types.sizes[i]));
    commit(writer, out);
  }
}

// ---- the events

void on_source(void* context, const SourceListing& source) {
  static_cast<ListingWriter*>(context)->source = source;
}

void on_step(void* context, const StepListing& step) {
  auto& writer = *static_cast<ListingWriter*>(context);
  writer.blocks_in_step = 0;
  writer.step_types.count = 0;
  add_step(writer.summary, step);
  if (writer.json) {
    write_json_step(writer, step);
  } else if (writer.brief) {
    write_brief_step(writer, step);
  } else {
    write_text_step(writer, step);
  }
}

// The types of a step come after its blocks: in the brief listing the blocks
// are not written, and JSON takes the types as a field after them.
void on_block(void* context, const BlockListing& block) {
  auto& writer = *static_cast<ListingWriter*>(context);
  ++writer.blocks_in_step;
  StepTypes& types = writer.step_types;
  if (add_block(writer.summary, block) && types.count < types.types.size()) {
    types.types[types.count] = block.type;
    types.sizes[types.count] = static_cast<std::uint8_t>(block.type_size);
    ++types.count;
  }
  if (writer.brief) {
    return;
  }
  if (writer.json) {
    write_json_block(writer, block);
  } else {
    write_text_block(writer, block);
  }
}

void on_step_end(void* context, const StepListing& /*step*/) {
  auto& writer = *static_cast<ListingWriter*>(context);
  if (writer.json) {
    if (!writer.brief) {
      append(writer, writer.blocks_in_step == 0 ? "]" : "\n     ]");
    }
    append(writer, ", \"types\": [");
    write_step_types(writer);
    append(writer, "]}");
  } else if (writer.brief) {
    write_step_types(writer);
    append_char(writer, '\n');
  } else if (writer.blocks_in_step == 0) {
    append(writer, "  no data-type block\n");
  }
}

void on_progress(void* context) {
  auto& writer = *static_cast<ListingWriter*>(context);
  if (writer.progress != nullptr) {
    writer.progress(writer.progress_context);
  }
}

}  // namespace

ListingSink make_listing_sink(ListingWriter& writer) {
  ListingSink sink;
  sink.context = &writer;
  sink.source = on_source;
  sink.step = on_step;
  sink.block = on_block;
  sink.step_end = on_step_end;
  sink.progress = on_progress;
  return sink;
}

bool finish_listing(ListingWriter& writer, const ListingTotals& totals) {
  flush(writer);
  writer.holding = false;
  if (writer.json) {
    write_json_summary(writer);
  } else {
    write_text_summary(writer);
  }
  flush(writer);
  write_held(writer);
  if (writer.json) {
    append(writer, totals.steps == 0 ? "],\n" : "\n  ],\n");
    append(writer, "  \"step_count\": ");
    append_integer(writer, totals.steps);
    append(writer, ", \"block_count\": ");
    append_integer(writer, totals.blocks);
    append(writer, "\n}\n");
  } else {
    append_char(writer, '\n');
    append_integer(writer, totals.steps);
    append(writer, totals.steps == 1 ? " time step, " : " time steps, ");
    append_integer(writer, totals.blocks);
    append(writer, totals.blocks == 1 ? " data-type block\n" : " data-type blocks\n");
  }
  flush(writer);
  return writer.held.error == 0;
}

}  // namespace rivlok
