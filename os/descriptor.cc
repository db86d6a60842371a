/*
 * Ownership moves by swapping the held number for -1, so that one object at most closes it.
 */
#include "os/descriptor.h"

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

bool closeDescriptor(Descriptor& descriptor) {
  // Emptied before close runs, so that the destructor does not close the same number again after a
  // failure.
  int fd = std::exchange(descriptor.fd, -1);
  return fd < 0 || close(fd) == 0;
}

bool writeAllBytes(int fd, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    // If a write takes 4 of 10 bytes, the next one starts at the fifth with 6 to go.
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}
