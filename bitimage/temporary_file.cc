/*
 * Replaces a file in one step by filling a temporary file in the same folder and renaming it onto
 * the name. The steps hand on one TemporaryFile, whose fd and name record what is still to be
 * closed or removed. The order is create, write, complete, move; a failure stops the chain, and
 * the discard that follows cleans up whatever is left. The ending signals stay held from before
 * the creation until after that cleanup.
 */
#include "bitimage/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bitimage/held_signals.h"

namespace {

constexpr int kNameAttempts = 100;
constexpr char kNameCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string freshName() {
  uint8_t random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the random source a counter mixed with the process id still
    // gives distinct names; O_EXCL refuses any that is taken.
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u;
    for (uint8_t& byte : random) byte = static_cast<uint8_t>(seed >>= 5);
  }
  std::string name = ".tavrin-";
  // The - 1 leaves out the terminating NUL, so the remainder picks one of 62 characters; a byte of
  // 65 gives index 3, 'D'.
  for (uint8_t byte : random) name += kNameCharacters[byte % (sizeof kNameCharacters - 1)];
  return name;
}

// A file the process may not give away stays the writer's.
void giveTo(int fd, std::optional<FileOwner> owner) {
  if (owner && fchown(fd, owner->user, owner->group) != 0) {
    // Kept as it is: the contents are what matters.
  }
}

}  // namespace

mode_t newFileMode() {
  // The umask can only be read by setting it, so it is zeroed and put back at once. A umask of 022
  // gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool createTemporaryFile(int folder, mode_t mode, TemporaryFile& file) {
  file.folder = folder;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = freshName();
    int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    // A taken name costs one attempt; any other error ends the search at once. When all attempts
    // are used up, errno is still EEXIST.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    file.name = name;
    file.fd = fd;
    // The creation mode passes through the umask; the bits asked for are set
    // as they are.
    fchmod(fd, mode & 07777);
    return true;
  }
  return false;
}

bool writeAllBytes(int fd, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A write of nothing sets no errno and would keep the loop going forever, so it is turned into
    // an error.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool completeTemporaryFile(TemporaryFile& file) {
  bool synced = fsync(file.fd) == 0;
  // The close may overwrite errno, so the sync's reason is saved first and wins when both fail.
  // The descriptor is given up either way.
  int syncError = errno;
  bool closed = close(file.fd) == 0;
  file.fd = -1;
  if (!synced) errno = syncError;
  return synced && closed;
}

bool moveTemporaryFile(TemporaryFile& file, const std::string& name) {
  if (renameat(file.folder, file.name.c_str(), file.folder, name.c_str()) != 0) return false;
  // With the name cleared, a later discard has nothing to unlink.
  file.name.clear();
  return true;
}

void discardTemporaryFile(TemporaryFile& file) {
  int error = errno;
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.name.empty()) unlinkat(file.folder, file.name.c_str(), 0);
  file.name.clear();
  errno = error;
}

bool syncFolder(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  // EINVAL is what a file system that cannot sync folders answers.
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  int error = errno;
  close(fd);
  errno = error;
  return synced;
}

bool writeWholeFile(int folder, const std::string& name, std::span<const uint8_t> bytes,
                    mode_t mode, std::optional<FileOwner> owner) {
  HeldSignals held = holdEndingSignals();
  TemporaryFile file;
  bool created = createTemporaryFile(folder, mode, file);
  if (created) giveTo(file.fd, owner);
  bool done = created && writeAllBytes(file.fd, bytes.data(), bytes.size()) &&
              completeTemporaryFile(file) && moveTemporaryFile(file, name);
  if (done) syncFolder(folder);
  discardTemporaryFile(file);
  releaseEndingSignals(held);
  return done;
}
