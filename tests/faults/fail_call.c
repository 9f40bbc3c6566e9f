/* Makes one call into the C library fail, for tests of the programs' failure
 * paths that no real file system provokes on demand (a failing fstat, fdopen,
 * fchmod, rename, close...). Loaded with LD_PRELOAD:
 *
 *   RIVLOK_FAIL_CALL=name:n    the n-th call (from 1) of the function `name`
 *                              fails with RIVLOK_FAIL_ERRNO (default EIO);
 *                              every other call goes through
 *   RIVLOK_CALL_LOG=path       at exit, appends "name count" lines to path:
 *                              how often each function was called
 *
 * A program that wants only a part of its run counted and failed (a Python
 * script around one call of a module, through ctypes) calls the library's
 * rivlok_fail_call and rivlok_call_count instead (see below), and
 * rivlok_short_reads to have pread deliver a few bytes a call, with an EINTR
 * before each, as a slow or interrupted device may.
 *
 * Calls on standard error are never failed: a message must be able to leave.
 * Only calls that the program and its libraries make through the dynamic
 * linker are seen; the C library's calls to itself are not.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { function_limit = 64 };

static const char* called_names[function_limit];
static unsigned long called_counts[function_limit];
static int called_size;

static const char* failing_name;
static size_t failing_name_size;
static char armed_name[64];
static unsigned long failing_call;
static int failing_errno = EIO;
static const char* log_path;
static size_t short_read_most; /* 0: pread reads as asked */
static int short_read_interrupted;

/* Set once a build instrumented for coverage writes its counts at exit (to
 * files *.gcda): from then on nothing is failed or counted, as those calls are
 * not the program's. */
static int exiting;

static void note_coverage_counts(const char* path) {
  const size_t size = strlen(path);
  if (size >= 5 && strcmp(path + size - 5, ".gcda") == 0) {
    exiting = 1;
  }
}

__attribute__((constructor)) static void read_settings(void) {
  const char* setting = getenv("RIVLOK_FAIL_CALL");
  if (setting != NULL) {
    const char* colon = strchr(setting, ':');
    if (colon != NULL) {
      failing_name = setting;
      failing_name_size = (size_t)(colon - setting);
      failing_call = strtoul(colon + 1, NULL, 10);
    }
  }
  const char* code = getenv("RIVLOK_FAIL_ERRNO");
  if (code != NULL) {
    failing_errno = atoi(code);
  }
  log_path = getenv("RIVLOK_CALL_LOG");
}

__attribute__((destructor)) static void write_log(void) {
  exiting = 1;
  if (log_path == NULL) {
    return;
  }
  static int (*real_open)(const char*, int, ...);
  real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  const int log = real_open(log_path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log < 0) {
    return;
  }
  for (int i = 0; i < called_size; ++i) {
    char line[128];
    const int size = snprintf(line, sizeof line, "%s %lu\n", called_names[i], called_counts[i]);
    if (size > 0 && write(log, line, (size_t)size) < 0) {
      break;
    }
  }
  close(log);
}

/* Counts a call of name; true when this one is to fail (errno then set). */
static int fails(const char* name) {
  if (exiting) {
    return 0;
  }
  int i = 0;
  while (i < called_size && strcmp(called_names[i], name) != 0) {
    ++i;
  }
  if (i == called_size) {
    if (called_size == function_limit) {
      return 0;
    }
    called_names[called_size++] = name;
  }
  const unsigned long count = ++called_counts[i];
  if (failing_name != NULL && strlen(name) == failing_name_size &&
      strncmp(name, failing_name, failing_name_size) == 0 && count == failing_call) {
    errno = failing_errno;
    return 1;
  }
  return 0;
}

/* Counts every call again from zero; from now the n-th call (from 1) of the
 * function name fails with error (n 0 or name NULL: none fails). */
void rivlok_fail_call(const char* name, unsigned long n, int error) {
  memset(called_counts, 0, sizeof called_counts);
  called_size = 0;
  failing_name = NULL;
  if (name != NULL && n != 0 && strlen(name) < sizeof armed_name) {
    strcpy(armed_name, name);
    failing_name = armed_name;
    failing_name_size = strlen(name);
  }
  failing_call = n;
  failing_errno = error;
}

/* From now on (most 0: no longer) every pread that would read delivers at
 * most `most` bytes, and fails with EINTR before each such read. */
void rivlok_short_reads(unsigned long most) {
  short_read_most = most;
  short_read_interrupted = 0;
}

/* The calls of the function name counted since the counts began. */
unsigned long rivlok_call_count(const char* name) {
  for (int i = 0; i < called_size; ++i) {
    if (strcmp(called_names[i], name) == 0) {
      return called_counts[i];
    }
  }
  return 0;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* Files and descriptors. */

/* The mode that open and openat take after flags when they create a file. */
#define TAKE_MODE(flags, mode)             \
  do {                                     \
    if ((flags) & (O_CREAT | O_TMPFILE)) { \
      va_list list;                        \
      va_start(list, flags);               \
      (mode) = (mode_t)va_arg(list, int);  \
      va_end(list);                        \
    }                                      \
  } while (0)

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  TAKE_MODE(flags, mode);
  note_coverage_counts(path);
  return fails("open") ? -1 : REAL(open)(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  TAKE_MODE(flags, mode);
  note_coverage_counts(path);
  return fails("openat") ? -1 : REAL(openat)(folder, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  note_coverage_counts(path);
  return fails("fopen") ? NULL : REAL(fopen)(path, mode);
}

FILE* fdopen(int descriptor, const char* mode) {
  return fails("fdopen") ? NULL : REAL(fdopen)(descriptor, mode);
}

int close(int descriptor) {
  if (descriptor != STDERR_FILENO && fails("close")) {
    REAL(close)(descriptor);
    return -1;
  }
  return REAL(close)(descriptor);
}

int fclose(FILE* stream) {
  if (stream != stderr && fails("fclose")) {
    REAL(fclose)(stream);
    return EOF;
  }
  return REAL(fclose)(stream);
}

/* Every command's third argument, where it has one, is passed in the place of
 * a pointer or a long on the systems this runs on. */
int fcntl(int descriptor, int command, ...) {
  va_list list;
  va_start(list, command);
  void* const argument = va_arg(list, void*);
  va_end(list);
  return fails("fcntl") ? -1 : REAL(fcntl)(descriptor, command, argument);
}

int fstat(int descriptor, struct stat* status) {
  return fails("fstat") ? -1 : REAL(fstat)(descriptor, status);
}

int stat(const char* path, struct stat* status) {
  return fails("stat") ? -1 : REAL(stat)(path, status);
}

int lstat(const char* path, struct stat* status) {
  return fails("lstat") ? -1 : REAL(lstat)(path, status);
}

int ftruncate(int descriptor, off_t size) {
  return fails("ftruncate") ? -1 : REAL(ftruncate)(descriptor, size);
}

int fchmod(int descriptor, mode_t mode) {
  return fails("fchmod") ? -1 : REAL(fchmod)(descriptor, mode);
}

int fchown(int descriptor, uid_t owner, gid_t group) {
  return fails("fchown") ? -1 : REAL(fchown)(descriptor, owner, group);
}

int fsync(int descriptor) { return fails("fsync") ? -1 : REAL(fsync)(descriptor); }

int rename(const char* from, const char* to) {
  return fails("rename") ? -1 : REAL(rename)(from, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) {
  return fails("renameat2") ? -1 : REAL(renameat2)(from_folder, from, to_folder, to, flags);
}

int link(const char* from, const char* to) { return fails("link") ? -1 : REAL(link)(from, to); }

int unlink(const char* path) { return fails("unlink") ? -1 : REAL(unlink)(path); }

int mkdir(const char* path, mode_t mode) { return fails("mkdir") ? -1 : REAL(mkdir)(path, mode); }

/* Reading and writing. */

ssize_t read(int descriptor, void* buffer, size_t size) {
  return fails("read") ? -1 : REAL(read)(descriptor, buffer, size);
}

ssize_t write(int descriptor, const void* buffer, size_t size) {
  if (descriptor != STDERR_FILENO && fails("write")) {
    return -1;
  }
  return REAL(write)(descriptor, buffer, size);
}

ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
  if (fails("pread")) {
    return -1;
  }
  if (short_read_most != 0 && size != 0) {
    short_read_interrupted = !short_read_interrupted;
    if (short_read_interrupted) {
      errno = EINTR;
      return -1;
    }
    size = size < short_read_most ? size : short_read_most;
  }
  return REAL(pread)(descriptor, buffer, size, offset);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  if (fails("fread")) {
    stream->_flags |= 0x20; /* the stream's error flag (glibc's _IO_ERR_SEEN) */
    return 0;
  }
  return REAL(fread)(buffer, size, count, stream);
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  if (stream != stderr && fails("fwrite")) {
    stream->_flags |= 0x20;
    return 0;
  }
  return REAL(fwrite)(buffer, size, count, stream);
}

int fflush(FILE* stream) {
  if (stream != NULL && stream != stderr && fails("fflush")) {
    return EOF;
  }
  return REAL(fflush)(stream);
}

int fseeko(FILE* stream, off_t offset, int whence) {
  return fails("fseeko") ? -1 : REAL(fseeko)(stream, offset, whence);
}

off_t lseek(int descriptor, off_t offset, int whence) {
  return fails("lseek") ? -1 : REAL(lseek)(descriptor, offset, whence);
}
