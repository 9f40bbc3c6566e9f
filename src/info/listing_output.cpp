#include "info/listing_output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "net/fixed_format.h"
#include "system/console.h"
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

void append(ListingWriter& writer, std::string_view text) {
  while (!text.empty()) {
    if (writer.size == writer.buffer.size()) {
      flush(writer);
    }
    const std::size_t take = std::min(text.size(), writer.buffer.size() - writer.size);
    std::memcpy(writer.buffer.data() + writer.size, text.data(), take);
    writer.size += take;
    text.remove_prefix(take);
  }
}

void append_char(ListingWriter& writer, char c) { append(writer, std::string_view(&c, 1)); }

template <class Integer>
void append_integer(ListingWriter& writer, Integer value) {
  std::array<char, 24> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  append(writer, std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())));
}

// Right-aligned in width columns.
template <class Integer>
void append_integer(ListingWriter& writer, Integer value, std::size_t width) {
  std::array<char, 24> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  const auto size = static_cast<std::size_t>(result.ptr - text.data());
  for (std::size_t i = size; i < width; ++i) {
    append_char(writer, ' ');
  }
  append(writer, std::string_view(text.data(), size));
}

void append_shortest(ListingWriter& writer, double value) {
  std::array<char, 32> text{};
  append(writer, std::string_view(text.data(), write_shortest(value, text.data())));
}

void append_value(ListingWriter& writer, const ListedValue& value) {
  std::array<char, max_fixed_chars> text{};
  append(writer, std::string_view(text.data(), write_listed_value(value, text.data())));
}

constexpr char hex_digits[] = "0123456789abcdef";

// An argument that picks a step, as the bytes to type, in double quotes:
// printable ASCII as it is, every other byte as an escape (\n, \r, \t, \",
// \\, \xNN).
void append_argument(ListingWriter& writer, const char* text, std::size_t size) {
  append_char(writer, '"');
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\n':
        append(writer, "\\n");
        break;
      case '\r':
        append(writer, "\\r");
        break;
      case '\t':
        append(writer, "\\t");
        break;
      case '"':
        append(writer, "\\\"");
        break;
      case '\\':
        append(writer, "\\\\");
        break;
      default:
        if (byte >= 0x20 && byte < 0x7f) {
          append_char(writer, static_cast<char>(byte));
        } else {
          const std::array<char, 4> escape = {'\\', 'x', hex_digits[byte >> 4U],
                                              hex_digits[byte & 15U]};
          append(writer, std::string_view(escape.data(), escape.size()));
        }
    }
  }
  append_char(writer, '"');
}

// Text from the file or a path, quoted by the one rule for such text
// (text/file_text.h): what people see and a JSON string alike.
void append_quoted(ListingWriter& writer, std::string_view text) {
  writer.text_scratch.clear();
  append_quoted_text(writer.text_scratch, text);
  append(writer, writer.text_scratch);
}

void append_quoted(ListingWriter& writer, const char* text, std::size_t size) {
  append_quoted(writer, std::string_view(text, size));
}

// The characters the last append_quoted wrote (each one column wide).
std::size_t last_quoted_width(const ListingWriter& writer) {
  return static_cast<std::size_t>(
      std::count_if(writer.text_scratch.begin(), writer.text_scratch.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80; }));
}

// An argument in JSON: bytes as typed, each beyond printable ASCII as \u00XX
// with the byte's value (so encoding the string as Latin-1 gives the bytes).
void append_json_argument(ListingWriter& writer, std::string_view text) {
  append_char(writer, '"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      append_char(writer, '\\');
      append_char(writer, c);
    } else if (byte >= 0x20 && byte < 0x7f) {
      append_char(writer, c);
    } else {
      const std::array<char, 6> escape = {
          '\\', 'u', '0', '0', hex_digits[byte >> 4U], hex_digits[byte & 15U]};
      append(writer, std::string_view(escape.data(), escape.size()));
    }
  }
  append_char(writer, '"');
}

// A number as JSON takes it: infinities and a negative zero (which JSON
// readers turn into 0) are null; their text goes into a field of its own.
void append_json_time(ListingWriter& writer, bool has_time, double time) {
  if (has_time && std::isfinite(time) && !(time == 0.0 && std::signbit(time))) {
    append_shortest(writer, time);
  } else {
    append(writer, "null");
  }
}

void append_json_time_text(ListingWriter& writer, bool has_time, double time) {
  if (has_time) {
    append_char(writer, '"');
    append_shortest(writer, time);
    append_char(writer, '"');
  } else {
    append(writer, "null");
  }
}

// A value as the net file writes it, as a JSON number where it is one (all
// but the infinities, written 1.#INF00); the text itself goes into a field
// of its own.
void append_json_value(ListingWriter& writer, const ListedValue& value) {
  std::array<char, max_fixed_chars> text{};
  const std::size_t size = write_listed_value(value, text.data());
  const std::size_t digit_at = text[0] == '-' ? 1 : 0;
  const bool is_number = size > digit_at && text[digit_at] >= '0' && text[digit_at] <= '9' &&
                         std::string_view(text.data(), size).find('#') == std::string_view::npos;
  append(writer, is_number ? std::string_view(text.data(), size) : "null");
}

void append_json_value_text(ListingWriter& writer, const ListedValue& value) {
  append_char(writer, '"');
  append_value(writer, value);
  append_char(writer, '"');
}

// The label as written: its content without the line feed.
std::size_t label_size(Line label) {
  const std::size_t size = content_size(label);
  return size - (size != 0 && label.data[size - 1] == '\n' ? 1 : 0);
}

std::string_view argument_text(const StepListing& step) { return step.argument.text.data(); }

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

// ---- a time step

void write_text_step(ListingWriter& writer, const StepListing& step) {
  const std::string_view argument = argument_text(step);
  append(writer, "\nstep ");
  append_integer(writer, step.ordinal);
  append(writer, "  ");
  append(writer, keyword_of(step.kind));
  append(writer, " ");
  append_quoted(writer, step.label.data, label_size(step.label));
  if (step.has_time) {
    append(writer, "  time ");
    append_shortest(writer, step.time);
  }
  append(writer, "  line ");
  append_integer(writer, step.line);
  append(writer, "\n  ");
  if (!step.argument.exists) {
    append(writer, "no argument picks it: its label holds no number");
  } else if (step.shadow.shadow == Shadow::earlier) {
    append(writer, "shadowed by step ");
    append_integer(writer, step.shadow.step);
    append(writer, ": argument ");
    append_argument(writer, argument.data(), argument.size());
    append(writer, " picks that one");
  } else {
    append(writer, "argument ");
    append_argument(writer, argument.data(), argument.size());
    if (step.shadow.shadow == Shadow::unknown) {
      append(writer, " (whether an earlier step takes it is unknown)");
    }
  }
  append_char(writer, '\n');
}

// One line per step; its types follow at the step's end.
void write_brief_step(ListingWriter& writer, const StepListing& step) {
  const std::string_view argument = argument_text(step);
  if (step.ordinal == 1) {
    append_char(writer, '\n');
  }
  append_integer(writer, step.ordinal, 6);
  append(writer, step.kind == TimeStepKind::datum ? "  DATUM  " : "  ZEIT   ");
  append_quoted(writer, step.label.data, label_size(step.label));
  if (!step.argument.exists) {
    append(writer, "  no argument (no number)");
  } else if (step.shadow.shadow == Shadow::earlier) {
    append(writer, "  shadowed by step ");
    append_integer(writer, step.shadow.step);
  } else {
    append(writer, "  argument ");
    append_argument(writer, argument.data(), argument.size());
    if (step.shadow.shadow == Shadow::unknown) {
      append(writer, " (shadowing unknown)");
    }
  }
}

void write_json_step(ListingWriter& writer, const StepListing& step) {
  const std::string_view argument = argument_text(step);
  append(writer, step.ordinal == 1 ? "\n    {" : ",\n    {");
  append(writer, "\"step\": ");
  append_integer(writer, step.ordinal);
  append(writer, ", \"keyword\": \"");
  append(writer, keyword_of(step.kind));
  append(writer, "\", \"label\": ");
  append_quoted(writer, step.label.data, label_size(step.label));
  append(writer, ", \"time\": ");
  append_json_time(writer, step.has_time, step.time);
  append(writer, ", \"time_text\": ");
  append_json_time_text(writer, step.has_time, step.time);
  append(writer, ", \"line\": ");
  append_integer(writer, step.line);
  append(writer, ",\n     \"argument\": ");
  if (step.argument.exists) {
    append_json_argument(writer, argument);
  } else {
    append(writer, "null");
  }
  append(writer, ", \"shadowed_by\": ");
  if (step.shadow.shadow == Shadow::earlier) {
    append_integer(writer, step.shadow.step);
  } else {
    append(writer, "null");
  }
  append(writer, ", \"shadowing_unknown\": ");
  append(writer, step.shadow.shadow == Shadow::unknown ? "true" : "false");
  if (!writer.brief) {
    append(writer, ",\n     \"blocks\": [");
  }
}

// ---- a data-type block

void write_text_block(ListingWriter& writer, const BlockListing& block) {
  if (writer.blocks_in_step == 1) {
    append(writer, "      line  type      records  nodes, values\n");
  }
  append_integer(writer, block.line, 10);
  append(writer, "  ");
  append_quoted(writer, block.type.data(), block.type_size);
  for (std::size_t i = last_quoted_width(writer); i < 6; ++i) {
    append_char(writer, ' ');
  }
  append_integer(writer, block.records, 11);
  if (block.records != 0) {
    append(writer, "  ");
    append_integer(writer, block.node_min);
    append(writer, " to ");
    append_integer(writer, block.node_max);
    append(writer, ", ");
    append_value(writer, block.value_min);
    append(writer, " to ");
    append_value(writer, block.value_max);
  }
  if (block.shadow == Shadow::earlier) {
    append(writer, "  (shadowed by line ");
    append_integer(writer, block.shadow_line);
    append(writer, ")");
  } else if (block.shadow == Shadow::unknown) {
    append(writer, "  (shadowing unknown)");
  }
  append_char(writer, '\n');
}

void write_json_block(ListingWriter& writer, const BlockListing& block) {
  append(writer, writer.blocks_in_step == 1 ? "\n       {" : ",\n       {");
  append(writer, "\"line\": ");
  append_integer(writer, block.line);
  append(writer, ", \"type\": ");
  append_quoted(writer, block.type.data(), block.type_size);
  append(writer, ", \"shadowed_by_line\": ");
  if (block.shadow == Shadow::earlier) {
    append_integer(writer, block.shadow_line);
  } else {
    append(writer, "null");
  }
  append(writer, ", \"shadowing_unknown\": ");
  append(writer, block.shadow == Shadow::unknown ? "true" : "false");
  append(writer, ", \"records\": ");
  append_integer(writer, block.records);
  if (block.records != 0) {
    append(writer, ",\n        \"node_min\": ");
    append_integer(writer, block.node_min);
    append(writer, ", \"node_max\": ");
    append_integer(writer, block.node_max);
    append(writer, ", \"value_min\": ");
    append_json_value(writer, block.value_min);
    append(writer, ", \"value_max\": ");
    append_json_value(writer, block.value_max);
    append(writer, ",\n        \"value_min_text\": ");
    append_json_value_text(writer, block.value_min);
    append(writer, ", \"value_max_text\": ");
    append_json_value_text(writer, block.value_max);
  } else {
    append(writer,
           ",\n        \"node_min\": null, \"node_max\": null, \"value_min\": null, "
           "\"value_max\": null,\n        \"value_min_text\": null, \"value_max_text\": null");
  }
  append(writer, ",\n        \"header_line\": ");
  append_quoted(writer, block.text, block.text_size);
  append_char(writer, '}');
}

// The types the step holds records of: a field after the blocks in JSON,
// the end of the line in the brief listing.
void write_step_types(ListingWriter& writer) {
  const StepTypes& types = writer.step_types;
  if (!writer.json) {
    append(writer, "  types:");
    if (types.count == 0) {
      append(writer, " none");
    }
  }
  for (std::size_t i = 0; i < types.count; ++i) {
    if (writer.json) {
      append(writer, i == 0 ? "" : ", ");
      append_quoted(writer, types.types[i].data(), types.sizes[i]);
    } else {
      append_char(writer, ' ');
      append_quoted(writer, types.types[i].data(), types.sizes[i]);
    }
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
