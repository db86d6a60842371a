#include "files/saved_game_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "bits/bit_packing.h"
#include "text/shown_text.h"

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// Fills the image from the open file. Fails on a read error and on a file
// that changed size since it was measured; never stores past the buffer.
bool unpackFile(int fd, BitImage& image) {
  std::size_t expected = static_cast<std::size_t>(image.length) / 8;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(
      static_cast<uint8_t*>(std::aligned_alloc(4096, kReadBlock)), &std::free);
  if (!block) return false;
  std::size_t done = 0;
  for (;;) {
    ssize_t got = read(fd, block.get(), kReadBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return done == expected;
    std::size_t n = static_cast<std::size_t>(got);
    if (n > expected - done) return false;
    unpackBytes(block.get(), n, image.bits + 8 * done);
    done += n;
  }
}

}  // namespace

int openRegularFile(const std::string& path, int64_t& size) {
  // Non-blocking, so that a FIFO at the path is refused instead of waited on.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  size = info.st_size;
  return fd;
}

int openSavedGame(const std::string& path, SavedGameFile& file, std::FILE* err) {
  // The file is opened by its name in the folder the path led to, never
  // through a link that appeared since, and without waiting on a FIFO.
  int fd = -1;
  struct stat info;
  if (locateSavedGame(path, file) && file.exists)
    fd = openat(file.folder.fd, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    std::fprintf(err, "ERROR: Could not open saved game file '%s'\n", shownText(path, err).c_str());
    return -1;
  }
  file.identity = identityOf(info);
  return fd;
}

BitImageHandle loadBitImage(const std::string& path, SavedGameFile& file, std::FILE* err) {
  int fd = openSavedGame(path, file, err);
  if (fd < 0) return nullptr;
  int64_t size = file.identity.size;
  if (size >= kTooLargeFileBytes) {
    close(fd);
    std::fprintf(err, "ERROR: saved game file '%s' is too large\n", shownText(path, err).c_str());
    return nullptr;
  }
  BitImageHandle image = newBitImage(static_cast<std::size_t>(size), err);
  if (!image) {
    close(fd);
    return nullptr;
  }
  bool complete = unpackFile(fd, *image);
  close(fd);
  if (!complete) {
    std::fprintf(err, "ERROR: Could not read saved game file '%s'\n", shownText(path, err).c_str());
    return nullptr;
  }
  return image;
}

BitImageHandle loadBitImage(const std::string& path, std::FILE* err) {
  SavedGameFile file;
  return loadBitImage(path, file, err);
}
