// The one owner of an open file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/failure.h"

/// Closes the descriptor it holds when it goes; -1 holds none.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();
  explicit operator bool() const { return fd >= 0; }
};

/// Closes the descriptor now, where its close can fail and be told: kWrite,
/// with errno, when it does. Holds none afterwards.
Failure closeDescriptor(Descriptor& descriptor);

/// Hands the descriptor over to another owner (a stream, say): returns it,
/// and holds none afterwards.
int releaseDescriptor(Descriptor& descriptor);

/// Writes every byte to `fd`, going on after short writes and
/// interruptions. kWrite, with errno (EIO for a write that took nothing),
/// when a write fails.
Failure writeAllBytes(int fd, const uint8_t* bytes, std::size_t count);
