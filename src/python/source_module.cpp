// rivlok._rivlok: the Python module's reading, on the converter's own reader.
// A _Source holds the transient result file open; every pass over it reads
// through a duplicate of that descriptor of its own, read at the pass's own
// offset (pread) straight into the pass's block buffer, so that passes may run
// side by side, the file cannot be swapped under the name, and no name is
// looked up again (nor /proc needed). The GIL is released while a pass reads;
// it is taken back now and then to let Ctrl-C stop the pass.
#include <fcntl.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/fixed_format.h"
#include "net/net_writer.h"
#include "net/output_buffer.h"
#include "system/pending_file.h"
#include "system/system_error.h"
#include "text/ascii_number.h"
#include "text/check.h"
#include "text/file_text.h"
#include "text/line_reader.h"
#include "text/record.h"
#include "transient/common_record_line.h"
#include "transient/listing.h"
#include "transient/record_lines.h"
#include "transient/step_arguments.h"
#include "transient/step_index.h"
#include "transient/transient_reader.h"
#include "transient/type_steps.h"

namespace py = pybind11;

namespace {

using namespace rivlok;

// The block buffer of a pass, as the converter's.
constexpr std::size_t pass_buffer_size = source_block_size;

// Records read between two looks at Python's signals (Ctrl-C).
constexpr std::uint64_t records_between_checks = std::uint64_t{1} << 18U;

// Thrown where a signal handler raised a Python exception; the exception is
// set in the thread's state and is raised once the GIL is held again.
struct Interrupted {};

// Thrown when a read or an open fails: the system's reason as it was then,
// words of the module's own in place of the system's where it has them, and
// the file's path, so that the failure carries all its message needs.
struct SystemFailure {
  SystemError error;
  std::string what;
  const char* words = nullptr;
  std::string path;
};

// errno right after a failed call; EIO where the call set none.
SystemError errno_reason() {
  const SystemError error = SystemError::from_errno();
  return error.code != 0 ? error : SystemError::of(EIO);
}

// Opens the file a Source reads: a regular file only, since every call reads
// it anew from its start. A pipe, a FIFO or a device (/dev/stdin) could be
// read once at most, and a FIFO without a writer is not waited for.
std::FILE* open_regular_file(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor == -1) {
    throw SystemFailure{errno_reason(), "open", nullptr, path};
  }
  struct stat status {};
  const bool known = fstat(descriptor, &status) == 0;
  const SystemError reason = errno_reason();
  if (!known || !S_ISREG(status.st_mode)) {
    static_cast<void>(close(descriptor));
    if (!known) {
      throw SystemFailure{reason, "open", nullptr, path};
    }
    if (S_ISDIR(status.st_mode)) {
      throw SystemFailure{SystemError::of(EISDIR), "open", nullptr, path};
    }
    throw SystemFailure{SystemError::of(EINVAL), "open", "not a regular file", path};
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const SystemError failed = errno_reason();
    static_cast<void>(close(descriptor));
    throw SystemFailure{failed, "open", nullptr, path};
  }
  std::FILE* const file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    const SystemError failed = errno_reason();
    static_cast<void>(close(descriptor));
    throw SystemFailure{failed, "open", nullptr, path};
  }
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  return file;
}

struct NotFoundFailure {
  std::string message;
};

void check_signals() {
  const py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) {
    throw Interrupted{};
  }
}

// Memory for an array that grows while a pass reads: mapped pages that grow
// in place or move without a copy (mremap), so that the peak is the final
// array, not twice it. Handed to numpy without a copy.
class GrowingArray {
 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  ~GrowingArray() {
    if (data_ != nullptr) {
      munmap(data_, capacity_);
    }
  }

  template <class T>
  T* room_for(std::size_t count) {
    const std::size_t needed = (size_ + count) * sizeof(T);
    if (needed > capacity_) {
      grow(needed);
    }
    return static_cast<T*>(data_) + size_;
  }

  void add(std::size_t count) { size_ += count; }
  [[nodiscard]] std::size_t size() const { return size_; }

  template <class T>
  T* at(std::size_t index) {
    return static_cast<T*>(data_) + index;
  }

  // The array as numpy's, which takes the memory over. Needs the GIL.
  template <class T>
  py::array_t<T> release(std::vector<py::ssize_t> shape) {
    const std::size_t used = size_ * sizeof(T);
    if (data_ == nullptr || used < copied_below) {
      // A small array is copied to one of its size: a mapping of its own
      // would hold at least a page (and the first 1 MiB of address space)
      // for each of the many small blocks iter_steps may hand out.
      py::array_t<T> copy(std::move(shape));
      if (used != 0) {
        std::memcpy(copy.mutable_data(), data_, used);
      }
      return copy;
    }
    // The pages beyond the array are given back.
    const std::size_t kept = (used + page_size - 1) / page_size * page_size;
    void* const shrunk = mremap(data_, capacity_, kept, 0);
    if (shrunk != MAP_FAILED) {
      capacity_ = kept;
    }
    struct Mapping {
      void* data;
      std::size_t size;
    };
    auto* const mapping = new Mapping{data_, capacity_};
    py::capsule owner(mapping, [](void* pointer) {
      auto* const held = static_cast<Mapping*>(pointer);
      munmap(held->data, held->size);
      delete held;
    });
    data_ = nullptr;
    return py::array_t<T>(std::move(shape), static_cast<T*>(mapping->data), owner);
  }

 private:
  static constexpr std::size_t page_size = 4096;
  static constexpr std::size_t copied_below = std::size_t{64} * 1024;
  static constexpr std::size_t large_pages_from = std::size_t{8} << 20U;

  void grow(std::size_t needed) {
    const std::size_t page = page_size;
    std::size_t capacity = capacity_ == 0 ? std::size_t{1} << 20U : capacity_;
    while (capacity < needed) {
      capacity *= 2;
    }
    capacity = (capacity + page - 1) / page * page;
    void* const grown = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                         : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
      throw std::bad_alloc();
    }
    data_ = grown;
    capacity_ = capacity;
#if defined(MADV_HUGEPAGE)
    // A large array is filled front to back: in 2 MiB pages, its first
    // touches fault 512 times less often (about half of reading a large
    // block went to them). Below that size a small block would take a whole
    // large page. Only advice: where the kernel has no such pages it fails,
    // and the array grows as before.
    if (capacity >= large_pages_from) {
      static_cast<void>(madvise(data_, capacity_, MADV_HUGEPAGE));
    }
#endif
  }

  void* data_ = nullptr;
  std::size_t capacity_ = 0;  // bytes mapped
  std::size_t size_ = 0;      // elements stored
};

// The double the value's text in the net file denotes.
double written_double(const ListedValue& value) {
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53U;
  if (value.has_millionths && value.millionths.magnitude < exact_limit) {
    // Both exact: the quotient is the double nearest the text.
    const double magnitude = static_cast<double>(value.millionths.magnitude) / 1e6;
    return value.millionths.negative ? -magnitude : magnitude;
  }
  if (!value.has_millionths && std::isinf(value.value)) {
    return value.value;  // written 1.#INF00
  }
  std::array<char, max_fixed_chars> text{};
  const std::size_t size = value.has_millionths ? write_millionths(value.millionths, 0, text.data())
                                                : format_fixed(value.value, 0, text.data());
  double read = 0.0;
  const bool is_number = read_real(text.data(), text.data() + size, read);
  RIVLOK_ASSERT(is_number);
  return read;
}

// A step as a pass reports it.
struct StepRef {
  std::uint64_t ordinal = 0;
  TimeStepKind kind = TimeStepKind::datum;
  std::string label;
  bool has_time = false;
  double time = 0.0;
};

StepRef make_step_ref(const TypeStep& step) {
  return {step.ordinal, step.kind, std::string(step.label, step.label_size), step.has_time,
          step.time};
}

py::object step_tuple(const StepRef& step) {
  return py::make_tuple(step.ordinal, keyword_of(step.kind), py::bytes(step.label),
                        step.has_time ? py::object(py::float_(step.time)) : py::object(py::none()));
}

// What a pass reads: its own duplicate of the source's descriptor, at its
// own offset.
struct PassInput {
  int descriptor = -1;
  off_t offset = 0;
  bool interrupted = false;  // a signal handler raised: the read failed with EINTR
};

// Whether a signal handler (Ctrl-C's) has raised a Python exception, which is
// then set in the thread's state. Takes the GIL for the look (also held).
bool signal_raised() {
  const PyGILState_STATE state = PyGILState_Ensure();
  const bool raised = PyErr_CheckSignals() != 0;
  PyGILState_Release(state);
  return raised;
}

// Fills a block of a pass's reader (LineReader::read_block) from the pass's
// offset on: size bytes, fewer only at the end of the file or where a read
// fails (error then says why).
std::size_t read_pass_input(void* context, char* into, std::size_t size, int& error) {
  auto& input = *static_cast<PassInput*>(context);
  std::size_t got = 0;
  while (got < size) {
    // Every block: Ctrl-C stops a pass that finds nothing to stop at.
    if (signal_raised()) {
      input.interrupted = true;
      error = EINTR;
      break;
    }
    const ssize_t count = pread(input.descriptor, into + got, size - got, input.offset);
    if (count > 0) {
      input.offset += count;
      got += static_cast<std::size_t>(count);
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno_reason().code;
      break;
    }
  }
  return got;
}

// One pass over the file: its own handle and block buffer.
struct Pass {
  PassInput input;  // its descriptor closed with the pass
  std::unique_ptr<char[]> buffer;
  LineReader reader;
  int node_width = default_node_width;
  std::uint64_t until_check = records_between_checks;
  std::string path;  // of the file, for a failure's message

  Pass() = default;
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  ~Pass() {
    if (input.descriptor != -1) {
      static_cast<void>(::close(input.descriptor));  // read only: nothing can be lost
    }
  }

  // Reads the width lines; the pass then stands at the first line after them.
  void begin() {
    node_width = read_node_width(reader);
    if (input.interrupted) {
      throw Interrupted{};
    }
  }

  void count_record() {
    if (--until_check == 0) {
      until_check = records_between_checks;
      check_signals();
    }
  }

  void throw_if_failed() const {
    if (input.interrupted) {
      throw Interrupted{};
    }
    if (reader.failed) {
      throw SystemFailure{SystemError::of(reader.error == 0 ? EIO : reader.error), "read", nullptr,
                          path};
    }
  }
};

class Source {
 public:
  explicit Source(const std::string& path) : path_(path) {
    file_ = open_regular_file(path);
    const std::unique_ptr<Pass> pass = open_pass();
    pass->begin();
    node_width_ = pass->node_width;
  }

  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() { close(); }

  // With the GIL held, as every call that opens a pass: a pass cannot take
  // the descriptor's number after the file was closed and the number reused.
  // A pass under way reads on through its own duplicate.
  void close() {
    if (file_ != nullptr) {
      static_cast<void>(std::fclose(file_));
      file_ = nullptr;
    }
  }

  [[nodiscard]] bool closed() const { return file_ == nullptr; }
  [[nodiscard]] int node_width() const { return node_width_; }
  [[nodiscard]] const std::string& path() const { return path_; }

  // A new pass over the file, with the GIL held; Pass::begin reads on.
  [[nodiscard]] std::unique_ptr<Pass> open_pass() const {
    if (file_ == nullptr) {
      throw std::invalid_argument("I/O operation on closed file");
    }
    auto pass = std::make_unique<Pass>();
    pass->input.descriptor = fcntl(fileno(file_), F_DUPFD_CLOEXEC, 0);
    if (pass->input.descriptor == -1) {
      throw SystemFailure{errno_reason(), "open", nullptr, path_};
    }
    pass->path = path_;
    pass->buffer = std::make_unique<char[]>(pass_buffer_size);
    pass->reader = make_line_reader(nullptr, std::span<char>(pass->buffer.get(), pass_buffer_size));
    pass->reader.read_block = read_pass_input;
    pass->reader.read_context = &pass->input;
    return pass;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int node_width_ = default_node_width;
};

// Sets the Python exception for a failure (with the GIL held): OSError(errno,
// words, path), as the subclass for the errno that Python's own calls raise.
void set_system_failure(const SystemFailure& failure) {
  const py::object name = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
      failure.path.data(), static_cast<py::ssize_t>(failure.path.size())));
  if (!name) {
    return;  // the decoding's own exception stands
  }
  if (failure.words == nullptr) {
    errno = failure.error.code;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    return;
  }
  const py::object error =
      py::reinterpret_borrow<py::object>(PyExc_OSError)(failure.error.code, failure.words, name);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

PyObject* not_found_type = nullptr;

// Sets NotFound with message, whose bytes that are not UTF-8 (from a type
// or timestep given as bytes) are shown escaped (\xff).
void set_not_found(const std::string& message) {
  const py::object text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      message.data(), static_cast<py::ssize_t>(message.size()), "backslashreplace"));
  if (text) {
    PyErr_SetObject(not_found_type, text.ptr());
  }
}

// The one translation of the module's failures into Python's exceptions,
// for every call: pybind11 calls it with the GIL held.
// NOLINTNEXTLINE(performance-unnecessary-value-param): pybind11 hands it by value
void translate_failure(std::exception_ptr failure) {
  try {
    if (failure) {
      std::rethrow_exception(failure);
    }
  } catch (const Interrupted&) {
    // The signal handler's exception is already set.
  } catch (const SystemFailure& system) {
    set_system_failure(system);
  } catch (const NotFoundFailure& not_found) {
    set_not_found(not_found.message);
  }
}

// The message for a type that no step (of those asked for) holds.
std::string no_step_holds(const std::string& type, bool every_step) {
  return "Unable to find data type <" + type + "> in " +
         (every_step ? "any time step?!" : "the time steps asked for?!");
}

// Runs work with the GIL released; its failures reach Python through
// translate_failure once the GIL is held again.
template <class Work>
auto without_gil(Work&& work) {
  const py::gil_scoped_release released;
  return work();
}

// ---- get_data ----

struct DataArrays {
  GrowingArray nodes;
  GrowingArray values;
};

// The most records of common record lines read at once (a look ahead holds
// fewer).
constexpr std::size_t data_batch_records = std::size_t{64} * records_per_line;

// Counts records as count_record does, count of them at once: the signals
// are checked when the count reaches a check (once, however many it passes).
void count_records(Pass& pass, std::size_t count) {
  if (count < pass.until_check) {
    pass.until_check -= count;
    return;
  }
  pass.until_check = records_between_checks - (count - pass.until_check) % records_between_checks;
  check_signals();
}

// The values as read, without the net file's rounding: the common record
// lines in runs (read_common_record_lines), every other line as
// read_records reads it.
void read_block_as_read(Pass& pass, DataArrays& arrays) {
  LineReader& source = pass.reader;
  const int node_width = pass.node_width;
  const bool common = common_record_lines(node_width);
  const std::size_t width = common ? static_cast<std::size_t>(node_width) : 0;
  const bool wide = common && wide_record_lines_available();
  DoubleShapes shapes;
  std::array<Record, records_per_line> records{};
  Line line;
  for (;;) {
    if (common) {
      // Straight into the arrays, a run of lines at a time. A line is taken
      // only where every byte of it is a digit, a blank, a sign, a point or
      // an exponent letter, or its line end: none is Ctrl-Z, so the bytes
      // looked at need no search for one first.
      const std::span<const char> ahead = peek_unsearched_bytes(source, max_line_piece + 1);
      const NumberLines read = read_common_record_lines(
          ahead, width,
          std::span(arrays.nodes.room_for<std::int64_t>(data_batch_records), data_batch_records),
          std::span(arrays.values.room_for<double>(data_batch_records), data_batch_records), shapes,
          wide);
      if (read.lines != 0) {
        const std::size_t count = read.lines * records_per_line;
        arrays.nodes.add(count);
        arrays.values.add(count);
        count_records(pass, count);
        skip_lines_free_of_ctrl_z(source, read.read);
        continue;
      }
    }
    if (!read_line(source, line)) {
      return;
    }
    if (!is_record_line(line)) {
      unread_line(source, line);
      return;
    }
    const std::size_t count = cut_record_line(line, node_width, records);
    for (std::size_t i = 0; i < count; ++i) {
      *arrays.nodes.room_for<std::int64_t>(1) = records[i].node;
      arrays.nodes.add(1);
      *arrays.values.room_for<double>(1) = records[i].value;
      arrays.values.add(1);
      pass.count_record();
    }
  }
}

void read_block(Pass& pass, DataArrays& arrays, bool rounded) {
  if (!rounded) {
    read_block_as_read(pass, arrays);
    return;
  }
  read_records(pass.reader, pass.node_width, RecordValues::with_double, [&](const Record& record) {
    *arrays.nodes.room_for<std::int64_t>(1) = node_number(record);
    arrays.nodes.add(1);
    *arrays.values.room_for<double>(1) =
        rounded ? written_double(listed_value(record)) : record.value;
    arrays.values.add(1);
    pass.count_record();
  });
}

py::tuple get_data(const Source& source, const std::string& type,
                   const std::optional<std::string>& timestep, std::optional<std::uint64_t> step,
                   bool rounded) {
  auto arrays = std::make_unique<DataArrays>();
  const std::unique_ptr<Pass> pass = source.open_pass();
  without_gil([&] {
    pass->begin();
    if (timestep) {
      // As the converter: the first step whose label matches, then the
      // first line in it that begins like the type.
      if (!find_time_step(pass->reader, timestep->c_str())) {
        pass->throw_if_failed();
        throw NotFoundFailure{"Unable to find time step <" + *timestep + ">?!"};
      }
      if (!find_data_type(pass->reader, type.c_str())) {
        pass->throw_if_failed();
        throw NotFoundFailure{"Unable to find data type <" + type + "> in time step <" + *timestep +
                              ">?!"};
      }
    } else {
      TimeStep found;
      for (std::uint64_t ordinal = 0; ordinal < *step;) {
        if (!next_time_step(pass->reader, found)) {
          pass->throw_if_failed();
          throw NotFoundFailure{"Unable to find time step number <" + std::to_string(*step) +
                                ">?!"};
        }
        ++ordinal;
      }
      if (!find_data_type(pass->reader, type.c_str())) {
        pass->throw_if_failed();
        throw NotFoundFailure{"Unable to find data type <" + type + "> in time step number <" +
                              std::to_string(*step) + ">?!"};
      }
    }
    read_block(*pass, *arrays, rounded);
    pass->throw_if_failed();
    return 0;
  });
  const auto count = static_cast<py::ssize_t>(arrays->nodes.size());
  return py::make_tuple(arrays->nodes.release<std::int64_t>({count}),
                        arrays->values.release<double>({count}));
}

// ---- iter_steps ----

class StepIterator {
 public:
  StepIterator(std::shared_ptr<const Source> source, std::string type, bool rounded)
      : source_(std::move(source)), type_(std::move(type)), rounded_(rounded) {}

  py::object next() {
    if (done_) {
      throw py::stop_iteration();
    }
    if (busy_) {
      throw std::runtime_error("the generator is already reading");
    }
    busy_ = true;
    struct Idle {
      bool& busy;
      explicit Idle(bool& flag) : busy(flag) {}
      Idle(const Idle&) = delete;
      Idle& operator=(const Idle&) = delete;
      ~Idle() { busy = false; }
    } const idle{busy_};
    auto arrays = std::make_unique<DataArrays>();
    StepRef step;
    const bool starts = !pass_;
    if (starts) {
      pass_ = source_->open_pass();
    }
    const bool found = without_gil([&] {
      if (starts) {
        pass_->begin();
      }
      TimeStep header;
      while (next_time_step(pass_->reader, header)) {
        const TypeStep type_step = make_type_step(++ordinal_, header, label_);
        if (find_data_type(pass_->reader, type_.c_str())) {
          step = make_step_ref(type_step);
          read_block(*pass_, *arrays, rounded_);
          pass_->throw_if_failed();
          return true;
        }
      }
      pass_->throw_if_failed();
      return false;
    });
    if (!found) {
      done_ = true;
      pass_.reset();
      if (!found_any_) {
        throw NotFoundFailure{no_step_holds(type_, true)};
      }
      throw py::stop_iteration();
    }
    found_any_ = true;
    const auto count = static_cast<py::ssize_t>(arrays->nodes.size());
    return py::make_tuple(step_tuple(step), arrays->nodes.release<std::int64_t>({count}),
                          arrays->values.release<double>({count}));
  }

 private:
  std::shared_ptr<const Source> source_;
  std::string type_;
  bool rounded_ = false;
  std::unique_ptr<Pass> pass_;
  std::uint64_t ordinal_ = 0;
  bool done_ = false;
  bool found_any_ = false;
  bool busy_ = false;
  LabelStore label_{};
};

// ---- get_series ----

struct SeriesVisitor {
  Pass* pass = nullptr;
  const NodeColumns* columns = nullptr;
  const std::vector<std::uint64_t>* wanted = nullptr;  // sorted; empty: every step
  std::vector<StepRef> steps;
  GrowingArray values;
  double* row = nullptr;
  std::vector<bool> present;

  void between_steps() const { check_signals(); }

  [[nodiscard]] bool wants(std::uint64_t ordinal) const {
    return wanted->empty() || std::binary_search(wanted->begin(), wanted->end(), ordinal);
  }

  void step(const TypeStep& step) {
    steps.push_back(make_step_ref(step));
    const std::size_t width = columns->size();
    row = values.room_for<double>(width);
    std::fill_n(row, width, std::nan(""));
    values.add(width);
    present.assign(width, false);
  }

  // Lines of no node asked for are passed over whole, their values unread.
  [[nodiscard]] static bool takes_lines(int /*node_width*/) { return true; }
  std::size_t lines(std::span<const char> bytes, int node_width) const {
    pass->count_record();  // a check for signals now and then, as in record()
    return lines_without_wanted_nodes(bytes, node_width, *columns);
  }

  void record(const Record& record) {
    columns->for_each_column(node_number(record), [this, &record](std::size_t column) {
      if (!present[column]) {  // the first record of a node in the block counts
        present[column] = true;
        row[column] = record.value;
      }
    });
    pass->count_record();
  }

  void step_end() {}
};

py::tuple get_series(const Source& source, const std::string& type,
                     const std::vector<std::int64_t>& nodes,
                     const std::vector<std::uint64_t>& wanted_steps) {
  const NodeColumns columns(nodes);
  auto visitor = std::make_unique<SeriesVisitor>();
  visitor->columns = &columns;
  visitor->wanted = &wanted_steps;
  const std::unique_ptr<Pass> pass = source.open_pass();
  visitor->pass = pass.get();
  without_gil([&] {
    pass->begin();
    LabelStore label{};
    walk_type_steps(pass->reader, pass->node_width, type.c_str(), RecordValues::with_double,
                    *visitor, label);
    pass->throw_if_failed();
    return 0;
  });
  if (visitor->steps.empty()) {
    throw NotFoundFailure{no_step_holds(type, wanted_steps.empty())};
  }
  py::list steps;
  for (const StepRef& step : visitor->steps) {
    steps.append(step_tuple(step));
  }
  const auto rows = static_cast<py::ssize_t>(visitor->steps.size());
  const auto width = static_cast<py::ssize_t>(nodes.size());
  return py::make_tuple(steps, visitor->values.release<double>({rows, width}));
}

// ---- steps ----

struct ListedStep {
  std::uint64_t ordinal = 0;
  std::uint64_t line = 0;
  TimeStepKind kind = TimeStepKind::datum;
  std::string label;
  bool has_time = false;
  double time = 0.0;
  std::optional<std::string> argument;
  std::optional<std::uint64_t> shadowed_by;
  std::vector<std::string> types;
};

struct StepCollector {
  std::vector<ListedStep> steps;
};

void on_listed_source(void* /*context*/, const SourceListing& /*source*/) {}

void on_listed_step(void* context, const StepListing& step) {
  auto& collector = *static_cast<StepCollector*>(context);
  ListedStep listed;
  listed.ordinal = step.ordinal;
  listed.line = step.line;
  listed.kind = step.kind;
  std::size_t size = content_size(step.label);
  if (size != 0 && step.label.data[size - 1] == '\n') {
    --size;
  }
  listed.label.assign(step.label.data, size);
  listed.has_time = step.has_time;
  listed.time = step.time;
  if (step.shadow.shadow == Shadow::earlier) {
    listed.shadowed_by = step.shadow.step;
  } else if (step.argument.exists && step.shadow.shadow == Shadow::none) {
    listed.argument = std::string(step.argument.text.data());
  }
  collector.steps.push_back(std::move(listed));
}

// A block whose line begins as a data type's name: a letter, and no line end
// in the characters a type argument compares (blank and comment lines are
// not types).
bool names_type(const BlockListing& block) {
  const std::string_view type(block.type.data(), block.type_size);
  const char first = type.empty() ? '\0' : type.front();
  return ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) &&
         type.find_first_of("\r\n") == std::string_view::npos;
}

void on_listed_block(void* context, const BlockListing& block) {
  auto& collector = *static_cast<StepCollector*>(context);
  // A shadowed block cannot be selected.
  if (block.shadow != Shadow::earlier && names_type(block)) {
    collector.steps.back().types.emplace_back(block.type.data(), block.type_size);
  }
}

void on_listed_step_end(void* /*context*/, const StepListing& /*step*/) {}

void on_listing_progress(void* /*context*/) { check_signals(); }

py::list list_steps(const Source& source) {
  StepCollector collector;
  const std::unique_ptr<Pass> pass = source.open_pass();
  without_gil([&] {
    // list_source reads the width lines itself.
    auto store = std::make_unique<ListingStore>();
    ListingSink sink;
    sink.context = &collector;
    sink.source = on_listed_source;
    sink.step = on_listed_step;
    sink.block = on_listed_block;
    sink.step_end = on_listed_step_end;
    sink.progress = on_listing_progress;
    list_source(pass->reader, *store, sink);
    pass->throw_if_failed();
    return 0;
  });
  py::list steps;
  for (const ListedStep& step : collector.steps) {
    py::list types;
    for (const std::string& type : step.types) {
      types.append(py::bytes(type));
    }
    steps.append(py::make_tuple(
        step.ordinal, keyword_of(step.kind), py::bytes(step.label),
        step.has_time ? py::object(py::float_(step.time)) : py::object(py::none()),
        step.argument ? py::object(py::bytes(*step.argument)) : py::object(py::none()),
        step.shadowed_by ? py::object(py::int_(*step.shadowed_by)) : py::object(py::none()),
        step.line, types));
  }
  return steps;
}

// ---- the step index ----

// Whether the file holds a time step: what makes it a transient result file.
bool has_time_step(const Source& source) {
  const std::unique_ptr<Pass> pass = source.open_pass();
  return without_gil([&] {
    pass->begin();
    TimeStep step;
    const bool found = next_time_step(pass->reader, step);
    pass->throw_if_failed();
    return found;
  });
}

struct IndexEntry {
  StepRef step;
  std::uint64_t body = 0;  // where the step's body begins
};

// Every time step with the offset of its body, in one pass over the headers.
py::list index_steps(const Source& source) {
  std::vector<IndexEntry> entries;
  const std::unique_ptr<Pass> pass = source.open_pass();
  without_gil([&] {
    pass->begin();
    IndexedStep step;
    while (next_indexed_step(pass->reader, step)) {
      std::size_t size = content_size(step.label);
      if (size != 0 && step.label.data[size - 1] == '\n') {
        --size;
      }
      entries.push_back(
          IndexEntry{StepRef{step.ordinal, step.kind, std::string(step.label.data, size),
                             step.has_time, step.time},
                     step.body});
    }
    pass->throw_if_failed();
    return 0;
  });
  py::list steps;
  for (const IndexEntry& entry : entries) {
    const StepRef& step = entry.step;
    steps.append(py::make_tuple(
        step.ordinal, keyword_of(step.kind), py::bytes(step.label),
        step.has_time ? py::object(py::float_(step.time)) : py::object(py::none()), entry.body));
  }
  return steps;
}

// A pass that starts at offset, where an indexed step's body begins, with
// the file's node field width.
std::unique_ptr<Pass> open_pass_at(const Source& source, std::uint64_t offset) {
  std::unique_ptr<Pass> pass = source.open_pass();
  pass->input.offset = static_cast<off_t>(offset);
  pass->node_width = source.node_width();
  return pass;
}

// The type arguments of the blocks of the step whose body begins at offset,
// in file order, each once: a block's line names a type when it begins with
// a letter and its first four characters hold no line end.
py::list step_block_types(const Source& source, std::uint64_t offset) {
  std::vector<std::string> types;
  const std::unique_ptr<Pass> pass = open_pass_at(source, offset);
  without_gil([&] {
    Line line;
    while (next_block_line(pass->reader, line)) {
      const std::string_view type(line.data, std::min(content_size(line), type_chars));
      const char first = type.empty() ? '\0' : type.front();
      const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
      if (letter && type.find_first_of("\r\n") == std::string_view::npos &&
          std::find(types.begin(), types.end(), type) == types.end()) {
        types.emplace_back(type);
      }
    }
    pass->throw_if_failed();
    return 0;
  });
  py::list listed;
  for (const std::string& type : types) {
    listed.append(py::bytes(type));
  }
  return listed;
}

// The records of type's block in the step whose body begins at offset, as
// get_data reads them; None when the step holds no such block.
py::object read_step_block(const Source& source, const std::string& type, std::uint64_t offset,
                           bool rounded) {
  auto arrays = std::make_unique<DataArrays>();
  const std::unique_ptr<Pass> pass = open_pass_at(source, offset);
  const bool found = without_gil([&] {
    if (!find_data_type(pass->reader, type.c_str())) {
      pass->throw_if_failed();
      return false;
    }
    read_block(*pass, *arrays, rounded);
    pass->throw_if_failed();
    return true;
  });
  if (!found) {
    return py::none();
  }
  const auto count = static_cast<py::ssize_t>(arrays->nodes.size());
  return py::make_tuple(arrays->nodes.release<std::int64_t>({count}),
                        arrays->values.release<double>({count}));
}

// ---- write_net ----

// The block a net file is written through.
constexpr std::size_t net_block_size = std::size_t{1} << 18U;

// The failure for a name that is not a regular file: a folder as Python's
// own calls tell one, anything else (a link, a device) in the module's words.
SystemFailure not_regular_failure(const std::string& path) {
  struct stat named {};
  if (lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode)) {
    return {SystemError::of(EISDIR), "write", nullptr, path};
  }
  return {SystemError::of(EINVAL), "write", "not a regular file (a link or device)", path};
}

// Writes the records (nodes[i], values[i]) as the converter writes a step's
// block, under type's header line: into a file made beside path and given
// that name when complete. An existing regular file is replaced only with
// force, and keeps its permissions.
void write_net(const std::string& path, const std::string& type,
               const py::array_t<std::int64_t, py::array::c_style>& nodes,
               const py::array_t<double, py::array::c_style>& values, int numtarget, bool force) {
  if (nodes.ndim() != 1 || values.ndim() != 1) {
    throw std::invalid_argument("nodes and values must be one-dimensional");
  }
  const auto count = static_cast<std::size_t>(nodes.size());
  if (static_cast<std::size_t>(values.size()) != count) {
    throw std::invalid_argument("nodes and values differ in length (" + std::to_string(count) +
                                " and " + std::to_string(values.size()) + ")");
  }
  if (type.find('\0') != std::string::npos) {
    throw std::invalid_argument("the type holds a NUL character");
  }
  if (path.empty() || path.find('\0') != std::string::npos) {
    throw std::invalid_argument("the path is empty or holds a NUL character");
  }
  const std::int64_t* const node = nodes.data();
  const double* const value = values.data();
  for (std::size_t i = 0; i < count; ++i) {
    if (node[i] <= 0) {
      throw std::invalid_argument("node " + std::to_string(node[i]) + " (at " + std::to_string(i) +
                                  ") is not positive");
    }
  }
  auto block = std::make_unique<char[]>(net_block_size);
  PendingFile file;
  // Ctrl-C is Python's: the writing stops at it and removes the file itself.
  file.removed_on_interrupt = false;
  without_gil([&] {
    SystemError error;
    switch (look_up_name(path.c_str(), nullptr, error)) {
      case NameKind::none:
        break;
      case NameKind::regular_file:
      case NameKind::source:
        if (!force) {
          throw SystemFailure{SystemError::of(EEXIST), "write", nullptr, path};
        }
        break;
      case NameKind::other:
        throw not_regular_failure(path);
      case NameKind::unknown:
        throw SystemFailure{error, "write", nullptr, path};
    }
    if (!create_pending_file(path.c_str(), "rivlok", file)) {
      throw SystemFailure{file.error, "write", nullptr, path};
    }
    try {
      OutputBuffer out = make_output_buffer(file.stream, {block.get(), net_block_size});
      write_net_header(out, type.c_str());
      const RecordFormat format = make_record_format(numtarget);
      for (std::size_t i = 0; i < count && !out.failed; ++i) {
        write_net_record(out, format, value[i], node[i]);
        if ((i + 1) % records_between_checks == 0) {
          check_signals();
        }
      }
      if (!flush_output(out)) {
        throw SystemFailure{out.error, "write", nullptr, path};
      }
    } catch (...) {
      discard_pending_file(file);
      throw;
    }
    switch (commit_pending_file(file, path.c_str(), force)) {
      case Commit::done:
        return 0;
      case Commit::exists:
        throw SystemFailure{SystemError::of(EEXIST), "write", nullptr, path};
      case Commit::not_regular:
        throw not_regular_failure(path);
      case Commit::write_failed:
      case Commit::failed:
        break;
    }
    throw SystemFailure{file.error, "write", nullptr, path};
  });
}

}  // namespace

PYBIND11_MODULE(_rivlok, module) {
  module.doc() = "The reading behind the rivlok package (use rivlok.TransientFile).";
  module.attr("__version__") = RIVLOK_VERSION;
  static py::exception<NotFoundFailure> not_found(module, "NotFound", PyExc_LookupError);
  not_found.doc() = "No time step or data type matches the request; the message is rivlok's.";
  not_found_type = not_found.ptr();
  py::register_exception_translator(translate_failure);

  module.def(
      "_file_text", [](const py::bytes& raw) { return plain_text(std::string_view(raw)); },
      py::arg("raw"),
      "Text from a file as str: UTF-8 as it is, any other byte as code page 1252 reads it.");

  py::class_<Source, std::shared_ptr<Source>>(module, "_Source")
      .def(py::init([](const std::string& path) { return std::make_shared<Source>(path); }),
           py::arg("path"))
      .def_property_readonly("node_width", &Source::node_width)
      .def_property_readonly("closed", &Source::closed)
      .def("close", &Source::close)
      .def("steps", &list_steps)
      .def("get_data", &get_data, py::arg("type"), py::arg("timestep"), py::arg("step"),
           py::arg("rounded"))
      .def("get_series", &get_series, py::arg("type"), py::arg("nodes"), py::arg("steps"))
      .def("has_time_step", &has_time_step)
      .def("index", &index_steps)
      .def("step_block_types", &step_block_types, py::arg("offset"))
      .def("read_step_block", &read_step_block, py::arg("type"), py::arg("offset"),
           py::arg("rounded"))
      .def(
          "iter_steps",
          [](const std::shared_ptr<Source>& source, const std::string& type, bool rounded) {
            // Fail now, not at the first step, on a closed file.
            static_cast<void>(source->open_pass());
            return StepIterator(source, type, rounded);
          },
          py::arg("type"), py::arg("rounded"));

  module.def("_write_net", &write_net, py::arg("path"), py::arg("type"), py::arg("nodes"),
             py::arg("values"), py::arg("numtarget"), py::arg("force"));

  py::class_<StepIterator>(module, "_StepIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &StepIterator::next);
}
