#include "bitimage/write_back.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bitimage/bit_packing.h"
#include "bitimage/held_signals.h"
#include "bitimage/shown_text.h"
#include "bitimage/temporary_file.h"

namespace {

constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// The bit values gathered towards the next byte of the file, up to eight,
// the first one highest.
struct PendingByte {
  unsigned value = 0;
  int count = 0;
};

// Packs `count` characters into `out`, which has room for count / 8 + 1
// bytes; returns the number of bytes completed. Whole bytes at a time
// while the stream stays byte-aligned, one character at a time around any
// character that is no bit.
std::size_t packBits(const char* bits, std::size_t count, PendingByte& pending, uint8_t* out) {
  std::size_t produced = 0;
  for (std::size_t i = 0; i < count;) {
    if (pending.count == 0) {
      std::size_t packed = packBitRun(bits + i, (count - i) / 8, out + produced);
      produced += packed;
      i += 8 * packed;
      if (i == count) break;
    }
    char c = bits[i++];
    if (c != '0' && c != '1') continue;
    pending.value = pending.value << 1 | static_cast<unsigned>(c - '0');
    if (++pending.count == 8) {
      out[produced++] = static_cast<uint8_t>(pending.value);
      pending = {};
    }
  }
  return produced;
}

// Writes the packed image at the descriptor's offset; tells how many bytes
// that was. False, with errno, when a write fails.
bool writePacked(int fd, BitImage& image, std::FILE* err, int64_t& written) {
  std::vector<uint8_t> block(kWriteBlock + 1);
  PendingByte pending;
  written = 0;
  const int64_t total = image.length;
  for (int64_t done = 0; done < total;) {
    auto chunk = static_cast<std::size_t>(std::min<int64_t>(total - done, 8 * kWriteBlock));
    std::size_t bytes = packBits(image.bits + done, chunk, pending, block.data());
    if (!writeAllBytes(fd, block.data(), bytes)) return false;
    written += static_cast<int64_t>(bytes);
    done += static_cast<int64_t>(chunk);
  }
  image.position = image.length;
  if (pending.count == 0) return true;
  std::fprintf(err, "WARNING: adding %d 0-bits to end of file\n", 8 - pending.count);
  auto last = static_cast<uint8_t>(pending.value << (8 - pending.count));
  ++written;
  return writeAllBytes(fd, &last, 1);
}

// Why a save was not done, for its message.
struct SaveFailure {
  bool opening = false;           // "could not open" rather than "could not write"
  bool aboutBackup = false;       // the step that failed concerns the backup
  bool previousInBackup = false;  // the saved game was partly rewritten
  int error = 0;
};

SaveFailure openFailure() { return {true, false, false, errno}; }
SaveFailure writeFailure() { return {false, false, false, errno}; }
SaveFailure backupFailure() { return {false, true, false, errno}; }

void report(std::FILE* err, const SavedGameFile& file, const SaveFailure& failure) {
  std::string backup = shownText(backupPathShown(file), err);
  std::fprintf(err, "ERROR: could not %s output file '%s': ", failure.opening ? "open" : "write",
               shownText(file.path, err).c_str());
  if (failure.aboutBackup) std::fprintf(err, "backup '%s': ", backup.c_str());
  std::fputs(std::strerror(failure.error), err);
  if (failure.previousInBackup) std::fprintf(err, "; the previous file is in '%s'", backup.c_str());
  std::fputc('\n', err);
}

// The new file takes the old one's owner where the process may set it.
void takeOwner(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not ours to give away: the file keeps the writer's owner.
  }
}

bool linksUnsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
         error == EXDEV;
}

// In a sticky folder only the owner of a file, the folder's owner and the
// superuser may rename it away or replace it.
bool stickyFolderRefusesRename(int folder, const struct stat& entry) {
  struct stat info;
  if (fstat(folder, &info) != 0 || !(info.st_mode & S_ISVTX)) return false;
  uid_t self = geteuid();
  return self != 0 && self != entry.st_uid && self != info.st_uid;
}

// The entry standing under the saved game's name made the backup, leaving
// that name as it is: a second link of it put under the backup name. What
// stood there before keeps the second link's name (`linked`) until the
// save is done. Where links are not to be had, the entry itself is renamed
// and `movedAside` says so.
struct BackupStep {
  std::string linked;      // empty when no second link is left to remove
  bool exchanged = false;  // the old backup waits under `linked`
  bool created = false;    // there was no backup before
  bool movedAside = false;
};

// Puts the entry at `linked` under the backup name. An old backup there is
// exchanged with it rather than replaced, so that it can be put back should
// the save go no further.
bool placeBackup(int folder, const std::string& backup, BackupStep& step) {
  const std::string& linked = step.linked;
  struct stat old;
  step.created = fstatat(folder, backup.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0;
  if (!step.created) {
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (renameat2(folder, linked.c_str(), folder, backup.c_str(), RENAME_EXCHANGE) == 0) {
      step.exchanged = true;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;  // else no exchange on this file system
  }
  return renameat(folder, linked.c_str(), folder, backup.c_str()) == 0;
}

bool makeBackup(int folder, const std::string& name, const std::string& backup, BackupStep& step) {
  for (int attempt = 0;; ++attempt) {
    std::string linked = ".tavrin-bak-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (linkat(folder, name.c_str(), folder, linked.c_str(), 0) == 0) {
      step.linked = linked;
      break;
    }
    if (errno == EEXIST && attempt < 100) continue;
    if (!linksUnsupported(errno)) return false;
    if (renameat(folder, name.c_str(), folder, backup.c_str()) != 0) return false;
    step.movedAside = true;
    return true;
  }
  if (placeBackup(folder, backup, step)) return true;
  int error = errno;
  unlinkat(folder, step.linked.c_str(), 0);
  errno = error;
  return false;
}

// After the save: the old backup, or a second link that renaming onto
// another name of the same file left (which does nothing and succeeds),
// goes. After a failure the backup name gets back what it held.
void finishBackup(int folder, const std::string& name, const std::string& backup,
                  const BackupStep& step, bool saved) {
  int error = errno;
  if (!saved && step.exchanged)
    renameat2(folder, step.linked.c_str(), folder, backup.c_str(), RENAME_EXCHANGE);
  if (!saved && step.created && !step.linked.empty()) unlinkat(folder, backup.c_str(), 0);
  if (!saved && step.movedAside) renameat(folder, backup.c_str(), folder, name.c_str());
  if (!step.linked.empty()) unlinkat(folder, step.linked.c_str(), 0);
  errno = error;
}

// Copies the open file whole into `copy`.
bool copyContents(int source, int copy) {
  std::vector<uint8_t> block(kWriteBlock);
  for (off_t offset = 0;;) {
    ssize_t got = pread(source, block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!writeAllBytes(copy, block.data(), static_cast<std::size_t>(got))) return false;
    offset += got;
  }
}

// The backup as a complete, synced copy of the open saved game.
bool copyAsBackup(const SavedGameFile& file, int saved, const struct stat& info,
                  SaveFailure& failure) {
  const std::string backup = backupName(file.name);
  TemporaryFile copy;
  if (!createTemporaryFile(file.folder.fd, info.st_mode, copy)) {
    failure = openFailure();
    return false;
  }
  takeOwner(copy.fd, info);
  if (!copyContents(saved, copy.fd) || !completeTemporaryFile(copy) ||
      !moveTemporaryFile(copy, backup)) {
    failure = backupFailure();
    discardTemporaryFile(copy);
    return false;
  }
  syncFolder(file.folder.fd);
  return true;
}

// Rewrites the saved game where it stands, after a full backup: every name
// of the file sees the new contents, and no rename of it is needed.
bool rewriteInPlace(SavedGameFile& file, BitImage& image, std::FILE* err, SaveFailure& failure) {
  int saved = openat(file.folder.fd, file.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info = {};
  if (saved >= 0) {
    bool known = fstat(saved, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
      int error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
      close(saved);
      saved = -1;
      errno = error;
    }
  }
  if (saved < 0) {
    failure = openFailure();
    return false;
  }
  if (!copyAsBackup(file, saved, info, failure)) {
    close(saved);
    return false;
  }
  int64_t written = 0;
  bool done = writePacked(saved, image, err, written) &&
              (written == info.st_size || ftruncate(saved, written) == 0) && fsync(saved) == 0;
  int error = errno;
  struct stat now;
  if (!done && fstat(saved, &now) == 0) file.identity = identityOf(now);
  if (close(saved) != 0 && done) {
    done = false;
    error = errno;
  }
  if (!done) failure = {false, false, true, error};
  return done;
}

// The usual save: a new file renamed onto the old one's name after the old
// one has become the backup. Sends the save to rewriteInPlace where the
// rename would lose other names of the file or is refused.
bool replaceByRename(SavedGameFile& file, BitImage& image, std::FILE* err, SaveFailure& failure) {
  const int folder = file.folder.fd;
  const std::string backup = backupName(file.name);
  struct stat entry;
  bool present = fstatat(folder, file.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!present && errno != ENOENT) {
    failure = openFailure();
    return false;
  }
  bool regular = present && S_ISREG(entry.st_mode);
  if (present && !regular && !S_ISLNK(entry.st_mode)) {
    // A folder or a device is never moved aside or written into.
    errno = S_ISDIR(entry.st_mode) ? EISDIR : EINVAL;
    failure = openFailure();
    return false;
  }
  if (regular && (entry.st_nlink > 1 || stickyFolderRefusesRename(folder, entry)))
    return rewriteInPlace(file, image, err, failure);
  TemporaryFile temporary;
  if (!createTemporaryFile(folder, regular ? entry.st_mode : newFileMode(), temporary)) {
    failure = openFailure();
    return false;
  }
  if (regular) takeOwner(temporary.fd, entry);
  int64_t written = 0;
  if (!writePacked(temporary.fd, image, err, written) || !completeTemporaryFile(temporary)) {
    failure = writeFailure();
    discardTemporaryFile(temporary);
    return false;
  }
  BackupStep backupStep;
  if (present && !makeBackup(folder, file.name, backup, backupStep)) {
    failure = backupFailure();
    discardTemporaryFile(temporary);
    return false;
  }
  bool moved = moveTemporaryFile(temporary, file.name);
  int error = errno;
  finishBackup(folder, file.name, backup, backupStep, moved);
  if (!moved) {
    discardTemporaryFile(temporary);
    if (regular && (error == EPERM || error == EACCES))
      return rewriteInPlace(file, image, err, failure);
    errno = error;
    failure = writeFailure();
    return false;
  }
  syncFolder(folder);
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

std::string backupPathShown(const SavedGameFile& file) {
  return file.folderShown + backupName(file.name);
}

bool backupNameFits(const SavedGameFile& file) {
  long longest = fpathconf(file.folder.fd, _PC_NAME_MAX);
  return longest < 0 || backupName(file.name).size() <= static_cast<std::size_t>(longest);
}

int32_t saveBitImage(SavedGameFile& file, BitImage& image, std::FILE* err) {
  image.position = 0;
  HeldSignals held = holdEndingSignals();
  SaveFailure failure;
  bool saved = replaceByRename(file, image, err, failure);
  if (!saved) report(err, file, failure);
  std::fflush(err);
  releaseEndingSignals(held);
  return saved ? 0 : -1;
}

int32_t saveBitImage(const std::string& path, BitImage& image, std::FILE* err) {
  SavedGameFile file;
  if (!locateSavedGame(path, file)) {
    image.position = 0;
    int error = errno;
    std::fprintf(err, "ERROR: could not open output file '%s': %s\n",
                 shownText(path, err).c_str(), std::strerror(error));
    return -1;
  }
  return saveBitImage(file, image, err);
}
