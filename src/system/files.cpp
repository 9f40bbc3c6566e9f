#include "system/files.h"

#include "system/system_error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "system/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rivlok {

#if defined(_WIN32)

namespace {

HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// Both files are shared for reading and writing, as the C library's
// _SH_DENYNO shares them.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A stream over an open handle; the handle is closed when that fails.
std::FILE* stream_of(HANDLE handle, int flags, const char* mode, SystemError& error) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (descriptor == -1) {
    error = SystemError::from_errno();
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* const file = _fdopen(descriptor, mode);
  if (file == nullptr) {
    error = SystemError::from_errno();
    static_cast<void>(_close(descriptor));
  }
  return file;
}

// Whether two open handles are the same file: the volume serial number and
// the file index. Only disk files can be the same file as a disk file; a
// handle whose identity cannot be told gives unknown.
enum class Identity : std::uint8_t { same, different, unknown };

Identity compare_identity(HANDLE a, HANDLE b, SystemError& error) {
  if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) {
    return Identity::different;
  }
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (GetFileInformationByHandle(a, &first) == 0 || GetFileInformationByHandle(b, &second) == 0) {
    error = SystemError::from_last_error();
    return Identity::unknown;
  }
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                 first.nFileIndexHigh == second.nFileIndexHigh &&
                 first.nFileIndexLow == second.nFileIndexLow
             ? Identity::same
             : Identity::different;
}

// After a target could not be opened: whether the path names the source
// anyway (a read-only source, for instance), only to choose the message.
bool names_source(const std::wstring& path, std::FILE* source) {
  HANDLE const other = CreateFileW(path.c_str(), 0, share_all | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) {
    return false;
  }
  SystemError unused;  // only the answer matters here
  const bool same = compare_identity(handle_of(source), other, unused) == Identity::same;
  CloseHandle(other);
  return same;
}

}  // namespace

std::FILE* open_source(const char* path, SystemError& error) {
  const std::wstring name = system_path(path);
  HANDLE const handle = CreateFileW(name.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {  // also a directory
    error = SystemError::from_last_error();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = SystemError::of(EISDIR);
    }
    return nullptr;
  }
  std::FILE* const file = stream_of(handle, _O_RDONLY | _O_BINARY, "rb", error);
  if (file != nullptr) {
    // The reader asks for large blocks: let them go straight to the system.
    static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  }
  return file;
}

TargetOpen open_target(const char* path, std::FILE* source, bool replace_existing,
                       std::FILE*& target, SystemError& error) {
  const std::wstring name = system_path(path);
  HANDLE const handle =
      CreateFileW(name.c_str(), GENERIC_WRITE, share_all, nullptr,
                  replace_existing ? OPEN_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = SystemError::of_system(code);
    if (names_source(name, source)) {
      return TargetOpen::is_source;
    }
    return !replace_existing && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
               ? TargetOpen::exists
               : TargetOpen::failed;
  }
  switch (compare_identity(handle_of(source), handle, error)) {
    case Identity::same:
      CloseHandle(handle);
      return TargetOpen::is_source;
    case Identity::unknown:
      CloseHandle(handle);
      return TargetOpen::failed;
    case Identity::different:
      break;
  }
  // Opened at offset 0: SetEndOfFile empties the file (only one that holds
  // something: on a full volume Wine fails even that no-op).
  LARGE_INTEGER size{};
  if (GetFileType(handle) == FILE_TYPE_DISK &&
      (GetFileSizeEx(handle, &size) == 0 || size.QuadPart != 0) && SetEndOfFile(handle) == 0) {
    error = SystemError::from_last_error();
    CloseHandle(handle);
    return TargetOpen::failed;
  }
  std::FILE* const file = stream_of(handle, _O_WRONLY | _O_BINARY, "wb", error);
  if (file == nullptr) {
    return TargetOpen::failed;
  }
  // The writer hands over large blocks of its own: straight to the system.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  target = file;
  return TargetOpen::opened;
}

std::int64_t file_size(std::FILE* file, SystemError& error) {
  HANDLE const handle = handle_of(file);
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return -1;
  }
  if (GetFileSizeEx(handle, &size) == 0) {
    error = SystemError::from_last_error();
    return -1;
  }
  return size.QuadPart;
}

bool seek_file(std::FILE* file, std::uint64_t offset, SystemError& error) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
    error = SystemError::of(EINVAL);
    return false;
  }
  if (_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0) {
    error = SystemError::from_errno();
    return false;
  }
  return true;
}

#else

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// After a target could not be opened: whether the path names the source
// anyway (a read-only source, for instance), only to choose the message.
bool names_source(const char* path, std::FILE* source) {
  struct stat named {};
  struct stat open {};
  return stat(path, &named) == 0 && fstat(fileno(source), &open) == 0 && same_file(named, open);
}

}  // namespace

std::FILE* open_source(const char* path, SystemError& error) {
  std::FILE* const file = std::fopen(path, "rb");
  if (file == nullptr) {
    error = SystemError::from_errno();
    return nullptr;
  }
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? SystemError::of(EISDIR) : SystemError::from_errno();
    static_cast<void>(std::fclose(file));
    return nullptr;
  }
  // The reader asks for large blocks: let them go straight to the system.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  return file;
}

TargetOpen open_target(const char* path, std::FILE* source, bool replace_existing,
                       std::FILE*& target, SystemError& error) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace_existing ? 0 : O_EXCL);
  const int descriptor = open(path, flags, 0666);
  if (descriptor == -1) {
    error = SystemError::from_errno();
    if (names_source(path, source)) {
      return TargetOpen::is_source;
    }
    return !replace_existing && error.code == EEXIST ? TargetOpen::exists : TargetOpen::failed;
  }
  struct stat opened {};
  struct stat read {};
  if (fstat(descriptor, &opened) != 0 || fstat(fileno(source), &read) != 0) {
    error = SystemError::from_errno();
    static_cast<void>(close(descriptor));
    return TargetOpen::failed;
  }
  if (same_file(opened, read)) {
    static_cast<void>(close(descriptor));
    return TargetOpen::is_source;
  }
  if (S_ISREG(opened.st_mode) && ftruncate(descriptor, 0) != 0) {
    error = SystemError::from_errno();
    static_cast<void>(close(descriptor));
    return TargetOpen::failed;
  }
  std::FILE* const file = fdopen(descriptor, "wb");  // does not truncate
  if (file == nullptr) {
    error = SystemError::from_errno();
    static_cast<void>(close(descriptor));
    return TargetOpen::failed;
  }
  // The writer hands over large blocks of its own: straight to the system.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  target = file;
  return TargetOpen::opened;
}

std::int64_t file_size(std::FILE* file, SystemError& error) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    error = SystemError::from_errno();
    return -1;
  }
  return S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1;
}

bool seek_file(std::FILE* file, std::uint64_t offset, SystemError& error) {
  static_assert(sizeof(off_t) == 8, "files beyond 2 GiB need a 64-bit off_t");
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    error = SystemError::of(EINVAL);
    return false;
  }
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
    error = SystemError::from_errno();
    return false;
  }
  return true;
}

#endif

std::FILE* open_source_operand(const char* operand, SystemError& error) {
  if (std::strcmp(operand, "-") != 0) {
    return open_source(operand, error);
  }
#if defined(_WIN32)
  static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
#endif
  static_cast<void>(std::setvbuf(stdin, nullptr, _IONBF, 0));
  return stdin;
}

void close_source_operand(std::FILE* source) {
  if (source != stdin) {
    static_cast<void>(std::fclose(source));
  }
}

bool close_target(std::FILE* target, SystemError& error) {
  // Flushed explicitly: some C libraries report success from fclose when the
  // flush inside it failed.
  bool ok = std::fflush(target) == 0;
  if (!ok) {
    error = SystemError::from_write();
  }
  if (std::ferror(target) != 0 && ok) {
    ok = false;
    error = SystemError::from_write();  // most likely the failed write's own
  }
  if (std::fclose(target) != 0 && ok) {
    ok = false;
    error = SystemError::from_errno();
  }
  return ok;
}

int close_output_stream(std::FILE* stream, int earlier) {
  errno = 0;
  int error = earlier;
  if (std::fflush(stream) != 0 && error == 0) {
    error = errno != 0 ? errno : EIO;
  }
  if (std::ferror(stream) != 0 && error == 0) {
    error = EIO;  // a failure whose reason is gone (every write keeps its own)
  }
  errno = 0;
  if (std::fclose(stream) != 0 && error == 0) {
    error = errno != 0 ? errno : EIO;
  }
  return error;
}

}  // namespace rivlok
