#include "bitimage/write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "bitimage/bit_packing.h"

namespace {

constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// Up to eight bit values gathered towards the next byte, first one highest.
struct BitGroup {
  unsigned value = 0;
  int count = 0;
};

// Packs `count` characters into `out`, which has room for count / 8 + 1
// bytes; returns the number of bytes completed. Whole groups at a time
// while the stream stays byte-aligned, one character at a time around any
// character that is no bit.
std::size_t packBits(const char* bits, std::size_t count, BitGroup& group, uint8_t* out) {
  std::size_t produced = 0;
  for (std::size_t i = 0; i < count;) {
    if (group.count == 0) {
      std::size_t packed = packBitRun(bits + i, (count - i) / 8, out + produced);
      produced += packed;
      i += 8 * packed;
      if (i == count) break;
    }
    char c = bits[i++];
    if (c != '0' && c != '1') continue;
    group.value = group.value << 1 | static_cast<unsigned>(c - '0');
    if (++group.count == 8) {
      out[produced++] = static_cast<uint8_t>(group.value);
      group = {};
    }
  }
  return produced;
}

bool writeAll(int fd, const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool writePacked(int fd, BitImage& image, int32_t total, std::FILE* err) {
  std::vector<uint8_t> block(kWriteBlock + 1);
  BitGroup group;
  for (int64_t done = 0; done < total;) {
    auto chunk = static_cast<std::size_t>(std::min<int64_t>(total - done, 8 * kWriteBlock));
    std::size_t bytes = packBits(image.bits + done, chunk, group, block.data());
    if (!writeAll(fd, block.data(), bytes)) return false;
    done += static_cast<int64_t>(chunk);
  }
  image.position = total;
  if (group.count == 0) return true;
  std::fprintf(err, "WARNING: adding %d 0-bits to end of file\n", 8 - group.count);
  auto last = static_cast<uint8_t>(group.value << (8 - group.count));
  return writeAll(fd, &last, 1);
}

std::string directoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save replaces: the end of a chain of symbolic links, so that a
// linked saved game stays a link and its backup lands beside the real file.
std::string resolveSaveTarget(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// The new file gets the old one's permission bits, and its owner where the
// process may set them; without an old file, what a new file would get.
void matchPermissions(int fd, const std::string& target) {
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Not ours to give away: the file keeps the writer's owner.
    }
    fchmod(fd, info.st_mode & 07777);
    return;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

// Links `existing` under a fresh name in `directory`; the name is returned
// through `linked`. Fails with errno of the last attempt.
bool linkUnderFreshName(const std::string& existing, const std::string& directory,
                        std::string& linked) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    linked = directory + ".tavrin-bak-" + std::to_string(getpid()) + "-" +
             std::to_string(attempt);
    if (link(existing.c_str(), linked.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool linksUnsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
         error == EXDEV;
}

void syncDirectory(const std::string& directory) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the renames have happened; a failure here changes nothing
  close(fd);
}

// Makes the old file the backup and moves `temporary` onto `target`. On
// failure `target` is as it was, and the backup is either as it was or a
// copy of `target`.
bool replaceKeepingBackup(const std::string& target, const std::string& temporary) {
  std::string directory = directoryPart(target);
  std::string backup = backupName(target);
  struct stat info;
  bool hasOldFile = lstat(target.c_str(), &info) == 0;
  bool movedAside = false;
  if (hasOldFile) {
    std::string linked;
    if (linkUnderFreshName(target, directory, linked)) {
      if (rename(linked.c_str(), backup.c_str()) != 0) {
        unlink(linked.c_str());
        return false;
      }
    } else if (linksUnsupported(errno)) {
      if (rename(target.c_str(), backup.c_str()) != 0) return false;
      movedAside = true;
    } else {
      return false;
    }
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    if (movedAside) rename(backup.c_str(), target.c_str());
    return false;
  }
  syncDirectory(directory);
  return true;
}

}  // namespace

std::string backupName(const std::string& path) {
  std::size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  std::size_t dot = path.find('.', nameStart + 1);
  std::string backup = (dot == std::string::npos ? path : path.substr(0, dot)) + ".bak";
  return backup == path ? path + ".bak" : backup;
}

int32_t saveBitImage(const std::string& path, BitImage& image, std::FILE* err) {
  seekBits(image, 0, seekFromEnd);
  int32_t total = seekBits(image, 0, seekFromStart);
  std::string target = resolveSaveTarget(path);
  std::string temporary = directoryPart(target) + ".tavrin-XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(err, "ERROR: could not open output file '%s'\n", path.c_str());
    return -1;
  }
  matchPermissions(fd, target);
  bool written = writePacked(fd, image, total, err);
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  if (!written || !replaceKeepingBackup(target, temporary)) {
    unlink(temporary.c_str());
    std::fprintf(err, "ERROR: could not write output file '%s'\n", path.c_str());
    return -1;
  }
  return 0;
}
