// Loaded into tavrin by the tests (LD_PRELOAD) to make one step of a save
// fail, wait, or be watched. Each setting is an environment variable:
//
//   TAVRIN_REFUSE_LINKS         every linkat fails as on a file system without links
//   TAVRIN_NO_EXCHANGE          renameat2 knows no RENAME_EXCHANGE
//   TAVRIN_FAIL_LINK=n          the n-th linkat fails with an I/O error
//   TAVRIN_FAIL_RENAME=n        the n-th rename of any kind fails with an I/O error,
//   TAVRIN_FAIL_RENAME_ERROR=e    or with the error number e where that is set
//   TAVRIN_FAIL_WRITE=n         the n-th write to a file (not a standard stream)
//                               finds the disk full
//   TAVRIN_FAIL_FSYNC=n         the n-th fsync fails with an I/O error
//   TAVRIN_FOLDER_FLAGS=x       FS_IOC_GETFLAGS answers the inode flags x
//                               (hexadecimal), or fails as on a file system
//                               without them when x is "none"
//   TAVRIN_LOCK_ERROR=e         every fcntl lock of a file fails with the error number e
//   TAVRIN_LOCK_WAIT_MARK=file  a lock of a file that another holds makes that
//                               file: the run is waiting for the lock
//   TAVRIN_DELAY=call:t         the first call of that name (fsync, rename,
//                               linkat; copy_file_range once it has copied)
//                               waits t milliseconds, after creating
//   TAVRIN_DELAY_MARK=file        that file;
//   TAVRIN_DELAY_CALL=n           the n-th such call in place of the first
//   TAVRIN_WATCH=path           after every rename, link and removal, a line
//   TAVRIN_WATCH_LOG=log          with the contents' hash of the file at path
//                                 ("missing" when none) goes to the log
//   TAVRIN_FAIL_COPY=n          the n-th copy_file_range fails with an I/O error,
//   TAVRIN_FAIL_COPY_ERROR=e      or with the error number e where that is set
//                               (and no clone is made meanwhile, so that the
//                               copy goes through it)
//   TAVRIN_CLOCK=s              time() reads s seconds since 1970
//   TAVRIN_FAIL_ALLOC=n         the n-th aligned_alloc (the image of a large
//                               file, the blocks a load reads in) finds no memory
//   TAVRIN_FAIL_CREATE=n        the n-th openat that may create a file finds no
//                               room for it (ENOSPC)
//   TAVRIN_KILL_AFTER=n         the run kills itself (SIGKILL) once the n-th step
//                               of its own thread is done: a write to a file, an
//                               fsync, a rename of any kind or a link, whether
//                               it failed or not
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long setting(const char* name) {
  const char* value = getenv(name);
  return value && *value ? strtol(value, nullptr, 10) : 0;
}

// Whether this call is the n-th of its kind that the setting names.
bool failsNow(const char* name, int& calls) {
  long chosen = setting(name);
  return ++calls == chosen && chosen > 0;
}

// FNV-1a over the file's contents: the tests compute the same.
void watch() {
  const char* path = getenv("TAVRIN_WATCH");
  const char* log = getenv("TAVRIN_WATCH_LOG");
  if (!path || !log) return;
  auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
  auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  char line[64] = "missing\n";
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    uint64_t hash = 14695981039346656037ull;
    unsigned char block[65536];
    for (ssize_t got; (got = realRead(in, block, sizeof block)) > 0;)
      for (ssize_t i = 0; i < got; ++i) hash = (hash ^ block[i]) * 1099511628211ull;
    close(in);
    snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(hash));
  }
  int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (realWrite(out, line, strlen(line)) < 0) {
    // The watch misses a line; the test sees it.
  }
  close(out);
}

// Waits before the first call named `call` (or the one TAVRIN_DELAY_CALL
// counts to), where a delay is asked for it.
void delayFirst(const char* call) {
  static bool delayed = false;
  static int calls = 0;
  const char* asked = getenv("TAVRIN_DELAY");
  size_t length = strlen(call);
  if (delayed || !asked || strncmp(asked, call, length) != 0 || asked[length] != ':') return;
  long chosen = setting("TAVRIN_DELAY_CALL");
  if (++calls < (chosen > 0 ? chosen : 1)) return;
  delayed = true;
  const char* mark = getenv("TAVRIN_DELAY_MARK");
  if (mark) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  long delay = strtol(asked + length + 1, nullptr, 10);
  struct timespec wait = {delay / 1000, delay % 1000 * 1000000};
  nanosleep(&wait, nullptr);
}

// Whether a rename is to fail now.
bool renameFails() {
  static int calls = 0;
  delayFirst("rename");
  if (!failsNow("TAVRIN_FAIL_RENAME", calls)) return false;
  long error = setting("TAVRIN_FAIL_RENAME_ERROR");
  errno = error > 0 ? static_cast<int>(error) : EIO;
  return true;
}

int watched(int result) {
  int error = errno;
  watch();
  errno = error;
  return result;
}

bool isFileWrite(int fd) {
  struct stat info;
  return fd > 2 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Gives back `result` of a step just done, unless it is the step the run is
// to be killed after. Only the run's own thread counts, so that the steps
// are the same each run.
void killAfterChosenStep() {
  static int steps = 0;
  if (gettid() != getpid()) return;
  long chosen = setting("TAVRIN_KILL_AFTER");
  if (chosen > 0 && ++steps == chosen) raise(SIGKILL);
}

template <typename Result>
Result stepDone(Result result) {
  killAfterChosenStep();
  return result;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count) {
  static int calls = 0;
  if (isFileWrite(fd) && failsNow("TAVRIN_FAIL_WRITE", calls)) {
    errno = ENOSPC;
    return stepDone<ssize_t>(-1);
  }
  ssize_t written = real<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
  return isFileWrite(fd) ? stepDone(written) : written;
}

int fsync(int fd) {
  static int calls = 0;
  delayFirst("fsync");
  if (failsNow("TAVRIN_FAIL_FSYNC", calls)) {
    errno = EIO;
    return stepDone(-1);
  }
  return stepDone(real<int (*)(int)>("fsync")(fd));
}

int rename(const char* from, const char* to) {
  if (renameFails()) return stepDone(-1);
  return stepDone(watched(real<int (*)(const char*, const char*)>("rename")(from, to)));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (renameFails()) return stepDone(-1);
  return stepDone(watched(real<int (*)(int, const char*, int, const char*)>("renameat")(
      fromFolder, from, toFolder, to)));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if ((flags & RENAME_EXCHANGE) && getenv("TAVRIN_NO_EXCHANGE")) {
    errno = EINVAL;
    return stepDone(-1);
  }
  if (renameFails()) return stepDone(-1);
  return stepDone(watched(real<int (*)(int, const char*, int, const char*, unsigned)>(
      "renameat2")(fromFolder, from, toFolder, to, flags)));
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static int calls = 0;
  delayFirst("linkat");
  if (getenv("TAVRIN_REFUSE_LINKS")) {
    errno = EPERM;
    return stepDone(-1);
  }
  if (failsNow("TAVRIN_FAIL_LINK", calls)) {
    errno = EIO;
    return stepDone(-1);
  }
  return stepDone(watched(real<int (*)(int, const char*, int, const char*, int)>("linkat")(
      fromFolder, from, toFolder, to, flags)));
}

int unlinkat(int folder, const char* name, int flags) {
  return watched(real<int (*)(int, const char*, int)>("unlinkat")(folder, name, flags));
}

int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  long error = setting("TAVRIN_LOCK_ERROR");
  bool locking = command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_SETLK ||
                 command == F_SETLKW;
  if (locking && error > 0) {
    errno = static_cast<int>(error);
    return -1;
  }
  int done = real<int (*)(int, int, void*)>("fcntl")(fd, command, argument);
  const char* mark = getenv("TAVRIN_LOCK_WAIT_MARK");
  if (locking && done != 0 && (errno == EAGAIN || errno == EACCES) && mark) {
    int saved = errno;
    close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    errno = saved;
  }
  return done;
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                        unsigned flags) {
  static int calls = 0;
  if (failsNow("TAVRIN_FAIL_COPY", calls)) {
    long error = setting("TAVRIN_FAIL_COPY_ERROR");
    errno = error > 0 ? static_cast<int>(error) : EIO;
    return -1;
  }
  ssize_t copied = real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>(
      "copy_file_range")(in, inOffset, out, outOffset, count, flags);
  int error = errno;
  delayFirst("copy_file_range");
  errno = error;
  return copied;
}

void* aligned_alloc(size_t alignment, size_t size) {
  static int calls = 0;
  if (failsNow("TAVRIN_FAIL_ALLOC", calls)) {
    errno = ENOMEM;
    return nullptr;
  }
  return real<void* (*)(size_t, size_t)>("aligned_alloc")(alignment, size);
}

int openat(int folder, const char* name, int flags, ...) {
  static int calls = 0;
  int mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, int);
    va_end(rest);
  }
  if ((flags & O_CREAT) && failsNow("TAVRIN_FAIL_CREATE", calls)) {
    errno = ENOSPC;
    return -1;
  }
  return real<int (*)(int, const char*, int, ...)>("openat")(folder, name, flags, mode);
}

time_t time(time_t* when) {
  const char* clock = getenv("TAVRIN_CLOCK");
  time_t now = clock ? static_cast<time_t>(strtoll(clock, nullptr, 10))
                     : real<time_t (*)(time_t*)>("time")(nullptr);
  if (when) *when = now;
  return now;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  if (request == FICLONE && getenv("TAVRIN_FAIL_COPY")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const char* flags = getenv("TAVRIN_FOLDER_FLAGS");
  if (flags && request == FS_IOC_GETFLAGS) {
    if (strcmp(flags, "none") == 0) {
      errno = ENOTTY;
      return -1;
    }
    *static_cast<int*>(argument) = static_cast<int>(strtol(flags, nullptr, 16));
    return 0;
  }
  return real<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, argument);
}

}  // extern "C"
