#include "save/saved_game_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "bits/bit_packing.h"
#include "os/regular_file.h"

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
// Fills the image from the open file. Fails on a read error and on a file
// that changed size since it was measured; never stores past the buffer.
bool unpackFile(int fd, BitImage& image, BitSearch* search) {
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
    if (search)
      searchAndUnpackBytes(*search, block.get(), n, image.bits + 8 * done);
    else
      unpackBytes(block.get(), n, image.bits + 8 * done);
    done += n;
  }
}

}  // namespace

Failure openSavedGame(const std::string& path, SavedGameFile& file, Descriptor& fd) {
  // The file is opened by its name in the folder the path led to, never
  // through a link that appeared since, and without waiting on a FIFO.
  struct stat info;
  if (Failure failed = locateSavedGame(path, file)) return failed;
  if (!file.exists) return failedWithErrno(FailedStep::kOpen);
  fd = openRegularFile(file.folder.fd, file.name, O_RDONLY | O_NOFOLLOW, info);
  if (!fd) return failedWithErrno(FailedStep::kOpen);
  file.identity = identityOf(info);
  return Failure{};
}

Failure loadBitImage(const std::string& path, SavedGameFile& file, BitImageHandle& image,
                     BitSearch* search) {
  image = nullptr;
  Descriptor fd;
  if (Failure failed = openSavedGame(path, file, fd)) return failed;
  int64_t size = file.identity.size;
  if (size >= kTooLargeFileBytes) return failedWithErrno(FailedStep::kTooLarge);
  ImageShortage shortage;
  BitImageHandle made = newBitImage(static_cast<std::size_t>(size), shortage);
  if (!made)
    return failedWithErrno(shortage == ImageShortage::kStructures ? FailedStep::kNoMemory
                                                                  : FailedStep::kNoMemoryForData);
  if (!unpackFile(fd.fd, *made, search)) return failedWithErrno(FailedStep::kRead);
  image = std::move(made);
  return Failure{};
}

BitImageHandle loadBitImage(const std::string& path) {
  SavedGameFile file;
  BitImageHandle image;
  loadBitImage(path, file, image);
  return image;
}
