#include "info/listing_output.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "net/fixed_format.h"
#include "system/console.h"

namespace rivlok {

namespace {

void flush(ListingWriter& writer) {
  write_text(writer.stream, std::string_view(writer.buffer.data(), writer.size));
  writer.size = 0;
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

// Text from the file for people, in double quotes: printable ASCII as it is,
// everything else as an escape (\n, \r, \t, \", \\, \xNN).
void append_quoted(ListingWriter& writer, const char* text, std::size_t size) {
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

// The number of characters append_quoted writes.
std::size_t quoted_size(const char* text, std::size_t size) {
  std::size_t count = 2;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\r' || byte == '\t' || byte == '"' || byte == '\\') {
      count += 2;
    } else {
      count += byte >= 0x20 && byte < 0x7f ? 1 : 4;
    }
  }
  return count;
}

void append_json_string(ListingWriter& writer, const char* text, std::size_t size) {
  append_char(writer, '"');
  append_json_text(writer, text, size, false);
  append_char(writer, '"');
}

// The label as written: its content without the line feed.
std::size_t label_size(Line label) {
  const std::size_t size = content_size(label);
  return size - (size != 0 && label.data[size - 1] == '\n' ? 1 : 0);
}

const char* keyword(TimeStepKind kind) { return kind == TimeStepKind::datum ? "DATUM" : "ZEIT"; }

void on_source(void* context, const SourceListing& source) {
  auto& writer = *static_cast<ListingWriter*>(context);
  if (writer.json) {
    append(writer, "{\n  \"source\": \"");
    // The path came as UTF-8 from the command line: it stays as it is.
    append_json_text(writer, writer.source_path, std::strlen(writer.source_path), true);
    append_char(writer, '"');
    append(writer, ",\n  \"node_width\": ");
    append_integer(writer, source.node_width);
    append(writer, ",\n  \"node_width_from\": ");
    append(writer, source.width_from_num ? "\"NUM\"" : "\"default\"");
    append(writer, ",\n  \"steps\": [");
    return;
  }
  append(writer, "source: ");
  append(writer, writer.source_path);
  append(writer, "\nnode field width: ");
  append_integer(writer, source.node_width);
  append(writer, source.width_from_num ? " (NUM on line 7)\n" : " (default: no NUM on line 7)\n");
}

void on_step(void* context, const StepListing& step) {
  auto& writer = *static_cast<ListingWriter*>(context);
  writer.blocks_in_step = 0;
  const char* const argument = step.argument.text.data();
  if (writer.json) {
    append(writer, step.ordinal == 1 ? "\n    {" : ",\n    {");
    append(writer, "\"step\": ");
    append_integer(writer, step.ordinal);
    append(writer, ", \"keyword\": \"");
    append(writer, keyword(step.kind));
    append(writer, "\", \"label\": ");
    append_json_string(writer, step.label.data, label_size(step.label));
    append(writer, ", \"time\": ");
    if (step.has_time) {
      append_shortest(writer, step.time);
    } else {
      append(writer, "null");
    }
    append(writer, ", \"line\": ");
    append_integer(writer, step.line);
    append(writer, ",\n     \"argument\": ");
    if (step.argument.exists) {
      append_json_string(writer, argument, std::strlen(argument));
    } else {
      append(writer, "null");
    }
    append(writer, ", \"shadowed_by\": ");
    switch (step.shadow.shadow) {
      case Shadow::none:
        append(writer, "null");
        break;
      case Shadow::earlier:
        append_integer(writer, step.shadow.step);
        break;
      case Shadow::unknown:
        append(writer, "\"unknown\"");
        break;
    }
    append(writer, ",\n     \"blocks\": [");
    return;
  }
  append(writer, "\nstep ");
  append_integer(writer, step.ordinal);
  append(writer, "  ");
  append(writer, keyword(step.kind));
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
    append_quoted(writer, argument, std::strlen(argument));
    append(writer, " picks that one");
  } else {
    append(writer, "argument ");
    append_quoted(writer, argument, std::strlen(argument));
    if (step.shadow.shadow == Shadow::unknown) {
      append(writer, " (whether an earlier step takes it is unknown)");
    }
  }
  append_char(writer, '\n');
}

void on_block(void* context, const BlockListing& block) {
  auto& writer = *static_cast<ListingWriter*>(context);
  ++writer.blocks_in_step;
  if (writer.json) {
    append(writer, writer.blocks_in_step == 1 ? "\n       {" : ",\n       {");
    append(writer, "\"line\": ");
    append_integer(writer, block.line);
    append(writer, ", \"type\": ");
    append_json_string(writer, block.type.data(), block.type_size);
    append(writer, ", \"shadowed_by_line\": ");
    switch (block.shadow) {
      case Shadow::none:
        append(writer, "null");
        break;
      case Shadow::earlier:
        append_integer(writer, block.shadow_line);
        break;
      case Shadow::unknown:
        append(writer, "\"unknown\"");
        break;
    }
    append(writer, ", \"records\": ");
    append_integer(writer, block.records);
    if (block.records != 0) {
      append(writer, ",\n        \"node_min\": ");
      append_integer(writer, block.node_min);
      append(writer, ", \"node_max\": ");
      append_integer(writer, block.node_max);
      append(writer, ", \"value_min\": \"");
      append_value(writer, block.value_min);
      append(writer, "\", \"value_max\": \"");
      append_value(writer, block.value_max);
      append_char(writer, '"');
    } else {
      append(writer,
             ",\n        \"node_min\": null, \"node_max\": null, \"value_min\": null, "
             "\"value_max\": null");
    }
    append(writer, ",\n        \"text\": ");
    append_json_string(writer, block.text, block.text_size);
    append_char(writer, '}');
    return;
  }
  if (writer.blocks_in_step == 1) {
    append(writer, "      line  type      records  nodes, values\n");
  }
  append_integer(writer, block.line, 10);
  append(writer, "  ");
  append_quoted(writer, block.type.data(), block.type_size);
  for (std::size_t i = quoted_size(block.type.data(), block.type_size); i < 6; ++i) {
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

void on_step_end(void* context, const StepListing& /*step*/) {
  auto& writer = *static_cast<ListingWriter*>(context);
  if (writer.json) {
    append(writer, writer.blocks_in_step == 0 ? "]}" : "\n     ]}");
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

void append_json_text(ListingWriter& writer, const char* text, std::size_t size, bool keep_utf8) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\') {
      append_char(writer, '\\');
      append_char(writer, static_cast<char>(byte));
    } else if ((byte >= 0x20 && byte < 0x7f) || (keep_utf8 && byte >= 0x80)) {
      append_char(writer, static_cast<char>(byte));
    } else {
      const std::array<char, 6> escape = {
          '\\', 'u', '0', '0', hex_digits[byte >> 4U], hex_digits[byte & 15U]};
      append(writer, std::string_view(escape.data(), escape.size()));
    }
  }
}

std::size_t write_listed_value(const ListedValue& value, char* out) {
  static_assert(max_fixed_chars >= max_millionths_chars);
  return value.has_millionths ? write_millionths(value.millionths, 0, out)
                              : format_fixed(value.value, 0, out);
}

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

void finish_listing(ListingWriter& writer, const ListingTotals& totals) {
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
}

}  // namespace rivlok
