/*
 * Opens the converter's two streams and tells whether a path leads to the file behind an open one,
 * once with Windows calls and once with POSIX ones. Identity comes from the volume or device
 * together with the file's number there, not from how the path is spelled, so the source must be
 * open before the check.
 */
#include "run/files.h"

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace rivlok {

#if defined(_WIN32)

std::FILE* open_source(const char* path) {
  std::FILE* file = _fsopen(path, "rb", _SH_DENYNO);
  if (file != nullptr) {
    static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  }
  return file;
}

std::FILE* open_target(const char* path) { return _fsopen(path, "wb", _SH_DENYNO); }

bool is_same_file(std::FILE* source, const char* path) {
  auto* const source_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source)));
  // Access 0 asks for no reading or writing, only for what describes the file, and the backup flag
  // lets a directory be opened too. OPEN_EXISTING creates nothing: a target not there yet ends as
  // false.
  HANDLE const other = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  const bool same = GetFileInformationByHandle(source_handle, &a) != 0 &&
                    GetFileInformationByHandle(other, &b) != 0 &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(other);
  return same;
}

#else

std::FILE* open_source(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  struct stat status {};
  // On Linux fopen opens a directory for reading and only the reads fail, so a directory is turned
  // away here.
  if (file != nullptr && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
    static_cast<void>(std::fclose(file));
    return nullptr;
  }
  if (file != nullptr) {
    // The reader asks for large blocks: let them go straight to the system.
    static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  }
  return file;
}

std::FILE* open_target(const char* path) { return std::fopen(path, "wb"); }

bool is_same_file(std::FILE* source, const char* path) {
  struct stat open_status {};
  struct stat named_status {};
  return fstat(fileno(source), &open_status) == 0 && stat(path, &named_status) == 0 &&
         open_status.st_dev == named_status.st_dev && open_status.st_ino == named_status.st_ino;
}

#endif

}  // namespace rivlok
