/*
 * Passes an open descriptor from owner to owner, leaving -1 behind so that it is closed once.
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

bool closeDescriptor(Descriptor& descriptor) {
  // Emptied first, so the destructor does not repeat a close that failed.
  int fd = std::exchange(descriptor.fd, -1);
  return fd < 0 || close(fd) == 0;
}
