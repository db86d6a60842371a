#include "files/regular_file.h"

#include <fcntl.h>

#include <cerrno>

Failure openRegularFile(int folder, const std::string& name, int flags, Descriptor& fd,
                        struct stat& info) {
  info = {};
  // Non-blocking, so that a FIFO at the name is refused instead of waited on.
  fd = Descriptor(openat(folder, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return failedWithErrno(FailedStep::kOpen);
  if (fstat(fd.fd, &info) != 0) {
    info = {};
    fd = Descriptor();
    return failedWithErrno(FailedStep::kOpen);
  }
  if (S_ISREG(info.st_mode)) return Failure{};
  fd = Descriptor();
  errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  return failedWithErrno(FailedStep::kOpen);
}
