// Loaded into tavrin by the tests (LD_PRELOAD): the first read of a file
// whose path ends as TAVRIN_GROW_ON_READ says first appends one byte to
// that file, as another program writing to it between the editor's look at
// its size and its read would.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool endsWith(const char* text, const char* end) {
  size_t length = strlen(text), endLength = strlen(end);
  return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

// Appends through a descriptor of its own, so the reader's offset stays.
void growFile(const char* path) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, "!", 1) != 1) {
    // The file keeps its size; the test that expects it to grow fails.
  }
  close(fd);
}

}  // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t count) {
  static bool grown = false;
  const char* growing = getenv("TAVRIN_GROW_ON_READ");
  if (!grown && growing && *growing) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    path[length < 0 ? 0 : length] = '\0';
    if (endsWith(path, growing)) {
      grown = true;
      growFile(path);
    }
  }
  auto realRead = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  return realRead(fd, bytes, count);
}
