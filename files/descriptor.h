// The one owner of an open file descriptor.
#pragma once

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

/// Closes the descriptor now, where its close can fail and be told: false,
/// with errno, when it does. Holds none afterwards.
bool closeDescriptor(Descriptor& descriptor);
