/*
 * Keeps an open descriptor with one owner at a time: moving or releasing leaves -1 behind, so the
 * old holder closes nothing. Writing goes on until every byte is taken or a write fails.
 */
#include "files/descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

Descriptor::Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) close(fd);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd < 0) return;
  int error = errno;  // a descriptor that goes on a failed step keeps its cause
  close(fd);
  errno = error;
}

int releaseDescriptor(Descriptor& descriptor) { return std::exchange(descriptor.fd, -1); }

Failure closeDescriptor(Descriptor& descriptor) {
  // Emptied before the close, so that the destructor cannot close the same number again, even when
  // this close fails.
  int fd = std::exchange(descriptor.fd, -1);
  if (fd < 0 || close(fd) == 0) return Failure{};
  return failedWithErrno(FailedStep::kWrite);
}

Failure writeAllBytes(int fd, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return failedWithErrno(FailedStep::kWrite);
    if (written == 0) {
      // A write that returns 0 sets no errno, so the Failure needs one supplied.
      errno = EIO;
      return failedWithErrno(FailedStep::kWrite);
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return Failure{};
}
