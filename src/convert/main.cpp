// rivlok source type timestep target [numtarget]
//
// Takes one slice (one data type at one time step) out of a KORVAL transient
// result file and writes it as a net target file. A successful run prints
// nothing and ends with status 0; every failure prints one message and ends
// with status 1, except the paths that show the usage text, which end with
// the character read after it (-1, seen as 255, when there is none).
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "convert/messages.h"
#include "net/net_writer.h"
#include "net/output_buffer.h"
#include "system/files.h"
#include "system/process.h"
#include "text/ascii_number.h"
#include "text/line_reader.h"
#include "transient/record_lines.h"
#include "transient/transient_reader.h"

namespace {

constexpr int least_arguments = 5;       // the program name and four run arguments
constexpr int arguments_with_width = 6;  // ... and numtarget
constexpr int default_output_width = 6;

// Fixed working storage, whatever the size of the source.
alignas(rivlok::reader_block_alignment) std::array<char, rivlok::source_block_size> source_block;
std::array<char, std::size_t{1} << 18U> target_block;

int convert(int argc, char** argv) {
  using namespace rivlok;
  if (argc < least_arguments) {
    return print_usage();
  }
  const char* const source_path = argv[1];
  const char* const type = argv[2];
  const char* const timestep = argv[3];
  const char* const target_path = argv[4];

  SystemError unsaid;  // the converter's messages give no reasons
  std::FILE* const source = open_source(source_path, unsaid);
  if (source == nullptr) {
    say_cannot_open_source(source_path);
    return print_usage();
  }
  // Emptied only once it is known not to be the source.
  std::FILE* target = nullptr;
  const TargetOpen opened = open_target(target_path, source, true, target, unsaid);
  if (opened != TargetOpen::opened) {
    static_cast<void>(std::fclose(source));  // read only: nothing can be lost
    if (opened == TargetOpen::is_source) {
      say_target_is_source(target_path);
    } else {
      say_cannot_open_target(target_path);
    }
    return print_usage();
  }

  LineReader reader = make_line_reader(source, source_block);
  OutputBuffer out = make_output_buffer(target, target_block);
  write_net_header(out, type);
  const int node_width = read_node_width(reader);
  const int output_width = argc == arguments_with_width
                               ? read_int_saturating(argv[5], argv[5] + std::strlen(argv[5]))
                               : default_output_width;
  const RecordFormat format = make_record_format(output_width);

  bool ok = true;
  if (!find_time_step(reader, timestep)) {
    ok = false;
    if (!reader.failed) {
      say_time_step_not_found(timestep);
    }
  } else if (!find_data_type(reader, type)) {
    ok = false;
    if (!reader.failed) {
      say_data_type_not_found(type, timestep);
    }
  } else {
    // The writer needs the values' doubles only where their rounding is not
    // known; common lines go whole. (The format taken by value: not read
    // again after every character stored.)
    read_records(reader, node_width, RecordValues::for_writing, NetSink{&out, format});
  }
  if (reader.failed) {
    ok = false;
    say_cannot_read_source(source_path);
  }
  static_cast<void>(std::fclose(source));  // read only: nothing can be lost
  const bool written = flush_output(out);
  if (!close_target(target, unsaid) || !written) {
    ok = false;
    say_cannot_write_target(target_path);
  }
  return ok ? 0 : 1;
}

// The conversion needs no memory beyond its fixed blocks; should the system
// refuse some all the same, that is a failure said in words, not an abort.
int run(int argc, char** argv) {
  try {
    return convert(argc, argv);
  } catch (const std::bad_alloc&) {
    static_cast<void>(std::fputs("\nOut of memory?!\n", stderr));  // nothing left to do if it fails
    return 1;
  }
}

}  // namespace

RIVLOK_MAIN(run)
