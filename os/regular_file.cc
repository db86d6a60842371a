#include "os/regular_file.h"

#include <fcntl.h>

#include <cerrno>

Descriptor openRegularFile(int folder, const std::string& name, int flags, struct stat& info) {
  info = {};
  // Non-blocking, so that a FIFO at the name is refused instead of waited on.
  Descriptor fd(openat(folder, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fd;
  if (fstat(fd.fd, &info) != 0) {
    info = {};
    return Descriptor();
  }
  if (S_ISREG(info.st_mode)) return fd;
  fd = Descriptor();
  errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  return fd;
}
