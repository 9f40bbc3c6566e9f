#include "system/pending_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "system/files.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include "system/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

namespace rivlok {

namespace {

// The longest part of a path between separators that a file system of the
// common kinds takes: bytes on POSIX, UTF-16 units on Windows.
constexpr std::size_t max_name_part = 255;

bool is_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The folder part of a path, its last separator included ("" for a name
// alone; on Windows "C:" of "C:name" too).
std::string_view folder_of(std::string_view path) {
  std::size_t end = path.size();
  while (end != 0 && !is_separator(path[end - 1])) {
#if defined(_WIN32)
    if (path[end - 1] == ':') {
      break;
    }
#endif
    --end;
  }
  return path.substr(0, end);
}

}  // namespace

std::string folder_of_path(const char* path) {
  std::string_view folder = folder_of(path);
  while (folder.size() > 1 && is_separator(folder.back())) {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

namespace {

std::atomic<std::uint64_t> pending_count{0};  // made by any thread

std::uint64_t process_number();

// A new temporary name in final_path's folder: ".<program>-<process>-<count>.part".
std::string next_pending_name(const char* final_path, const char* program) {
  return std::string(folder_of(final_path)) + "." + program + "-" +
         std::to_string(process_number()) + "-" + std::to_string(++pending_count) + ".part";
}

// Tries a few names: another run may have left one of them.
constexpr int pending_name_attempts = 100;

}  // namespace

#if defined(_WIN32)

namespace {

std::uint64_t process_number() { return GetCurrentProcessId(); }

// The pending file that an interrupt removes. The console's handler runs on
// a thread of its own, so the name is published with release and read with
// acquire; the file is opened shared for deletion, so DeleteFileW removes it
// as soon as the process, ending, closes it.
std::array<wchar_t, 32768> interrupt_path{};
std::atomic<bool> interrupt_path_set{false};
bool interrupt_handler_installed = false;

BOOL WINAPI remove_pending_on_interrupt(DWORD /*event*/) {
  if (interrupt_path_set.load(std::memory_order_acquire)) {
    DeleteFileW(interrupt_path.data());
  }
  return FALSE;  // and the default handler ends the process
}

void set_interrupt_path(const std::wstring& path) {
  interrupt_path_set.store(false, std::memory_order_release);
  if (path.size() >= interrupt_path.size()) {
    return;
  }
  std::copy(path.begin(), path.end(), interrupt_path.begin());
  interrupt_path[path.size()] = L'\0';
  interrupt_path_set.store(true, std::memory_order_release);
  if (!interrupt_handler_installed) {
    interrupt_handler_installed = SetConsoleCtrlHandler(remove_pending_on_interrupt, TRUE) != 0;
  }
}

void clear_interrupt_path(const PendingFile& file) {
  if (file.removed_on_interrupt) {
    interrupt_path_set.store(false, std::memory_order_release);
  }
}

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

NameKind look_up_name(const char* path, std::FILE* source, SystemError& error) {
  const std::wstring name = system_path(path);
  HANDLE const handle = CreateFileW(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (is_missing(code)) {
      return NameKind::none;
    }
    error = SystemError::of_system(code);
    return NameKind::unknown;
  }
  BY_HANDLE_FILE_INFORMATION named{};
  NameKind kind = NameKind::regular_file;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    kind = NameKind::other;
  } else if (GetFileInformationByHandle(handle, &named) == 0) {
    error = SystemError::from_last_error();
    kind = NameKind::unknown;
  } else if ((named.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
             0) {
    kind = NameKind::other;
  } else if (source != nullptr) {
    BY_HANDLE_FILE_INFORMATION open{};
    auto* const source_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source)));
    if (GetFileInformationByHandle(source_handle, &open) != 0 &&
        open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
        open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow) {
      kind = NameKind::source;
    }
  }
  CloseHandle(handle);
  return kind;
}

FolderKind look_up_folder(const std::string& folder, SystemError& error) {
  const DWORD attributes =
      GetFileAttributesW(system_path(folder.empty() ? "." : folder.c_str()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    error = SystemError::of_system(code);
    return is_missing(code)          ? FolderKind::missing
           : code == ERROR_DIRECTORY ? FolderKind::not_folder
                                     : FolderKind::unknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderKind::folder : FolderKind::not_folder;
}

bool name_fits_system(const char* path) {
  const std::wstring wide = widen(path);
  std::size_t part = 0;
  for (const wchar_t c : wide) {
    part = c == L'/' || c == L'\\' ? 0 : part + 1;
    if (part > max_name_part) {
      return false;
    }
  }
  return true;
}

bool create_pending_file(const char* final_path, const char* program, PendingFile& file) {
  for (int attempt = 0; attempt < pending_name_attempts; ++attempt) {
    file.path = next_pending_name(final_path, program);
    const std::wstring name = system_path(file.path.c_str());
    HANDLE const handle =
        CreateFileW(name.c_str(), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      file.error = SystemError::of_system(code);
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
        continue;
      }
      return false;
    }
    if (file.removed_on_interrupt) {
      set_interrupt_path(name);
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
      file.error = SystemError::from_errno();
      CloseHandle(handle);
      discard_pending_file(file);
      return false;
    }
    file.stream = _fdopen(descriptor, "wb");
    if (file.stream == nullptr) {
      file.error = SystemError::from_errno();
      static_cast<void>(_close(descriptor));
      discard_pending_file(file);
      return false;
    }
    // The writer hands over large blocks of its own: straight to the system.
    static_cast<void>(std::setvbuf(file.stream, nullptr, _IONBF, 0));
    return true;
  }
  return false;
}

namespace {

void remove_pending(PendingFile& file) {
  DeleteFileW(system_path(file.path.c_str()).c_str());
  clear_interrupt_path(file);
}

}  // namespace

bool give_final_permissions(std::FILE* stream, const char* final_path, bool replace,
                            SystemError& error) {
  // A new file keeps what its folder gives it, as a file made there does;
  // a file to replace that cannot be looked up is a failure, not a new file.
  if (!replace) {
    return true;
  }
  switch (look_up_name(final_path, nullptr, error)) {
    case NameKind::regular_file:
      break;
    case NameKind::unknown:
      return false;
    default:
      return true;
  }
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = system_path(final_path);
  DWORD code = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, &access, nullptr, &descriptor);
  if (code == ERROR_SUCCESS) {
    auto* const handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    code = SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                           access, nullptr);
    LocalFree(descriptor);
  }
  if (code == ERROR_SUCCESS || code == ERROR_ACCESS_DENIED || code == ERROR_NOT_SUPPORTED ||
      code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED) {
    // What may not be read or given, or a file system without access lists:
    // the file keeps what its folder gives it.
    return true;
  }
  error = SystemError::of_system(code);
  return false;
}

Commit commit_pending_file(PendingFile& file, const char* final_path, bool replace) {
  if (!give_final_permissions(file.stream, final_path, replace, file.error)) {
    discard_pending_file(file);
    return Commit::failed;
  }
  const bool written = close_target(file.stream, file.error);
  file.stream = nullptr;
  if (!written) {
    remove_pending(file);
    return Commit::write_failed;
  }
  if (replace && look_up_name(final_path, nullptr, file.error) == NameKind::other) {
    remove_pending(file);
    return Commit::not_regular;
  }
  if (MoveFileExW(system_path(file.path.c_str()).c_str(), system_path(final_path).c_str(),
                  replace ? MOVEFILE_REPLACE_EXISTING : 0) == 0) {
    const DWORD code = GetLastError();
    file.error = SystemError::of_system(code);
    remove_pending(file);
    return !replace && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) ? Commit::exists
                                                                                   : Commit::failed;
  }
  clear_interrupt_path(file);
  return Commit::done;
}

void discard_pending_file(PendingFile& file) {
  if (file.stream != nullptr) {
    static_cast<void>(std::fclose(file.stream));
    file.stream = nullptr;
  }
  remove_pending(file);
}

#else

namespace {

std::uint64_t process_number() { return static_cast<std::uint64_t>(getpid()); }

// The pending file that an interrupt removes: set to 0 while the name is
// being changed, so that the handler sees either no name or a whole one.
std::array<char, PATH_MAX> interrupt_path{};
volatile std::sig_atomic_t interrupt_path_set = 0;
bool interrupt_handlers_installed = false;

extern "C" void remove_pending_on_interrupt(int signal_number) {
  if (interrupt_path_set != 0) {
    static_cast<void>(unlink(interrupt_path.data()));
  }
  // Then the end the signal brings anyway, with its usual status.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  static_cast<void>(sigaction(signal_number, &plain, nullptr));
  static_cast<void>(raise(signal_number));
}

void install_interrupt_handlers() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started the program: it stays so
    }
    struct sigaction handler {};
    handler.sa_handler = remove_pending_on_interrupt;
    sigemptyset(&handler.sa_mask);
    static_cast<void>(sigaction(signal_number, &handler, nullptr));
  }
  interrupt_handlers_installed = true;
}

void set_interrupt_path(const std::string& path) {
  interrupt_path_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.size() >= interrupt_path.size()) {
    return;
  }
  std::memcpy(interrupt_path.data(), path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  interrupt_path_set = 1;
  if (!interrupt_handlers_installed) {
    install_interrupt_handlers();
  }
}

void clear_interrupt_path(const PendingFile& file) {
  if (file.removed_on_interrupt) {
    interrupt_path_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

void remove_pending(PendingFile& file) {
  static_cast<void>(unlink(file.path.c_str()));
  clear_interrupt_path(file);
}

// Gives the pending file final_path where no file of that name exists.
Commit rename_without_replacing(PendingFile& file, const char* final_path) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, final_path, RENAME_NOREPLACE) == 0) {
    return Commit::done;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    file.error = SystemError::from_errno();
    return file.error.code == EEXIST ? Commit::exists : Commit::failed;
  }
#endif
  // A file system without that kind of renaming: a second name made only
  // where there is none, then the temporary name removed.
  if (link(file.path.c_str(), final_path) != 0) {
    file.error = SystemError::from_errno();
    return file.error.code == EEXIST ? Commit::exists : Commit::failed;
  }
  return Commit::done;
}

}  // namespace

NameKind look_up_name(const char* path, std::FILE* source, SystemError& error) {
  struct stat named {};
  if (lstat(path, &named) != 0) {
    if (errno == ENOENT) {
      return NameKind::none;
    }
    error = SystemError::from_errno();
    return NameKind::unknown;
  }
  if (!S_ISREG(named.st_mode)) {
    return NameKind::other;
  }
  struct stat open {};
  if (source != nullptr && fstat(fileno(source), &open) == 0 && open.st_dev == named.st_dev &&
      open.st_ino == named.st_ino) {
    return NameKind::source;
  }
  return NameKind::regular_file;
}

FolderKind look_up_folder(const std::string& folder, SystemError& error) {
  struct stat named {};
  if (stat(folder.empty() ? "." : folder.c_str(), &named) != 0) {
    error = SystemError::from_errno();
    return error.code == ENOENT ? FolderKind::missing
           : error.code == ENOTDIR ? FolderKind::not_folder
                                   : FolderKind::unknown;
  }
  return S_ISDIR(named.st_mode) ? FolderKind::folder : FolderKind::not_folder;
}

bool name_fits_system(const char* path) {
  const std::string_view text(path);
  if (text.size() >= PATH_MAX) {
    return false;
  }
  std::size_t part = 0;
  for (const char c : text) {
    part = is_separator(c) ? 0 : part + 1;
    if (part > max_name_part) {
      return false;
    }
  }
  return true;
}

bool create_pending_file(const char* final_path, const char* program, PendingFile& file) {
  for (int attempt = 0; attempt < pending_name_attempts; ++attempt) {
    file.path = next_pending_name(final_path, program);
    // Named before it exists, so that an interrupt between the two cannot
    // leave it behind.
    if (file.removed_on_interrupt) {
      set_interrupt_path(file.path);
    }
    const int descriptor =
        open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor == -1) {
      file.error = SystemError::from_errno();
      clear_interrupt_path(file);
      if (file.error.code == EEXIST) {
        continue;
      }
      return false;
    }
    file.stream = fdopen(descriptor, "wb");
    if (file.stream == nullptr) {
      file.error = SystemError::from_errno();
      static_cast<void>(close(descriptor));
      remove_pending(file);
      return false;
    }
    // The writer hands over large blocks of its own: straight to the system.
    static_cast<void>(std::setvbuf(file.stream, nullptr, _IONBF, 0));
    return true;
  }
  return false;
}

bool give_final_permissions(std::FILE* stream, const char* final_path, bool replace,
                            SystemError& error) {
  const int descriptor = fileno(stream);
  // What a plain create gives under the umask (read, and set back at once).
  const mode_t mask = umask(0);
  static_cast<void>(umask(mask));
  mode_t mode = 0666U & ~mask;
  struct stat replaced {};
  if (replace && lstat(final_path, &replaced) != 0) {
    // Gone meanwhile: given as a new file. Any other failure: the
    // permissions to keep are not known, so nothing is replaced.
    error = SystemError::from_errno();
    if (error.code != ENOENT) {
      return false;
    }
  } else if (replace && S_ISREG(replaced.st_mode)) {
    // The owner and group too, where the system permits: else the group
    // alone, else the run's.
    if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
      if (errno != EPERM ||
          (fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) != 0 && errno != EPERM)) {
        error = SystemError::from_errno();
        return false;
      }
    }
    mode = replaced.st_mode & 0777U;
  }
  if (fchmod(descriptor, mode) != 0) {
    error = SystemError::from_errno();
    return false;
  }
  return true;
}

Commit commit_pending_file(PendingFile& file, const char* final_path, bool replace) {
  if (!give_final_permissions(file.stream, final_path, replace, file.error)) {
    discard_pending_file(file);
    return Commit::failed;
  }
  const bool written = close_target(file.stream, file.error);
  file.stream = nullptr;
  if (!written) {
    remove_pending(file);
    return Commit::write_failed;
  }
  Commit result = Commit::done;
  if (!replace) {
    result = rename_without_replacing(file, final_path);
  } else if (look_up_name(final_path, nullptr, file.error) == NameKind::other) {
    result = Commit::not_regular;
  } else if (std::rename(file.path.c_str(), final_path) != 0) {
    file.error = SystemError::from_errno();
    result = Commit::failed;
  } else {
    clear_interrupt_path(file);
    return Commit::done;
  }
  // Also after a link: the file keeps its final name alone.
  remove_pending(file);
  return result;
}

void discard_pending_file(PendingFile& file) {
  if (file.stream != nullptr) {
    static_cast<void>(std::fclose(file.stream));
    file.stream = nullptr;
  }
  remove_pending(file);
}

#endif

}  // namespace rivlok
