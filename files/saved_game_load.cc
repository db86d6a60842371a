#include "files/saved_game_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "bits/bit_packing.h"
#include "files/regular_file.h"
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

Descriptor openSavedGame(const std::string& path, SavedGameFile& file, std::FILE* err) {
  // The file is opened by its name in the folder the path led to, never
  // through a link that appeared since, and without waiting on a FIFO.
  Descriptor fd;
  struct stat info;
  if (locateSavedGame(path, file) && file.exists)
    fd = openRegularFile(file.folder.fd, file.name, O_RDONLY | O_NOFOLLOW, info);
  if (!fd) {
    std::fprintf(err, "ERROR: Could not open saved game file '%s'\n", shownText(path, err).c_str());
    return fd;
  }
  file.identity = identityOf(info);
  return fd;
}

BitImageHandle loadBitImage(const std::string& path, SavedGameFile& file, std::FILE* err) {
  Descriptor fd = openSavedGame(path, file, err);
  if (!fd) return nullptr;
  int64_t size = file.identity.size;
  if (size >= kTooLargeFileBytes) {
    std::fprintf(err, "ERROR: saved game file '%s' is too large\n", shownText(path, err).c_str());
    return nullptr;
  }
  BitImageHandle image = newBitImage(static_cast<std::size_t>(size), err);
  if (!image) return nullptr;
  bool complete = unpackFile(fd.fd, *image);
  fd = Descriptor();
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
