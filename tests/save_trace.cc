// Loaded into tavrin by the tests (LD_PRELOAD): records each fsync, rename,
// renameat, renameat2 and linkat, in order, one line each, into the file that
// TAVRIN_TRACE_LOG names, then does the real call.
//
//   fsync <the file's path>
//   renameat <old name> <new name>
//
// With TAVRIN_FAIL_WRITES_TO set, every write to a file whose path ends so
// fails as on a full disk; with TAVRIN_FAIL_RENAMES_TO, every renameat onto
// that name fails with an I/O error.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void pathOf(int fd, char* path, size_t room) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, room - 1);
  if (length < 0) length = 0;
  path[length] = '\0';
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void record(const char* call, const char* first, const char* second) {
  const char* log = getenv("TAVRIN_TRACE_LOG");
  if (!log) return;
  char line[8192];
  int length = snprintf(line, sizeof line, "%s %s%s%s\n", call, first, second ? " " : "",
                        second ? second : "");
  if (length <= 0) return;
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (realWrite(fd, line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length)
                                                                     : sizeof line - 1) < 0) {
    // The trace is lost; the call itself goes on.
  }
  close(fd);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count) {
  const char* failing = getenv("TAVRIN_FAIL_WRITES_TO");
  if (failing && *failing) {
    char path[4096];
    pathOf(fd, path, sizeof path);
    size_t length = strlen(path), suffix = strlen(failing);
    if (length >= suffix && strcmp(path + length - suffix, failing) == 0) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
}

int fsync(int fd) {
  char path[4096];
  pathOf(fd, path, sizeof path);
  record("fsync", path, nullptr);
  return real<int (*)(int)>("fsync")(fd);
}

int rename(const char* from, const char* to) {
  record("rename", from, to);
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  record("renameat", from, to);
  const char* failing = getenv("TAVRIN_FAIL_RENAMES_TO");
  if (failing && strcmp(failing, to) == 0) {
    errno = EIO;
    return -1;
  }
  return real<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                     to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  record(flags & RENAME_EXCHANGE ? "exchange" : "renameat2", from, to);
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      fromFolder, from, toFolder, to, flags);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  record("linkat", from, to);
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from,
                                                                        toFolder, to, flags);
}

}  // extern "C"
