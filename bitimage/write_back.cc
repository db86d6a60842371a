#include "bitimage/write_back.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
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
  const char* cause = nullptr;  // said in place of the system's reason
};

SaveFailure openFailure() { return {true, false, false, errno}; }
SaveFailure writeFailure() { return {false, false, false, errno}; }
SaveFailure backupFailure() { return {false, true, false, errno}; }

void report(std::FILE* err, const SavedGameFile& file, const SaveFailure& failure) {
  std::string backup = shownText(backupPathShown(file), err);
  std::fprintf(err, "ERROR: could not %s output file '%s': ", failure.opening ? "open" : "write",
               shownText(file.path, err).c_str());
  if (failure.aboutBackup) std::fprintf(err, "backup '%s': ", backup.c_str());
  std::fputs(failure.cause ? failure.cause : std::strerror(failure.error), err);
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

bool exchangeUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// In a sticky folder only the owner of a file, the folder's owner and the
// superuser may rename it away or replace it.
bool stickyFolderRefusesRename(int folder, const struct stat& entry) {
  struct stat info;
  if (fstat(folder, &info) != 0 || !(info.st_mode & S_ISVTX)) return false;
  uid_t self = geteuid();
  return self != 0 && self != entry.st_uid && self != info.st_uid;
}

// An append-only or immutable folder lets a file be created but never
// renamed or removed again. A file system without inode flags has none.
bool folderRefusesRenames(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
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

// Fills the new temporary file `copy` with the open file `source`, its
// owner too, and syncs it; `inode` tells the copy. Gone on failure.
bool fillCopy(int source, const struct stat& info, TemporaryFile& copy, ino_t& inode) {
  takeOwner(copy.fd, info);
  struct stat made;
  if (fstat(copy.fd, &made) != 0 || !copyContents(source, copy.fd) ||
      !completeTemporaryFile(copy)) {
    discardTemporaryFile(copy);
    return false;
  }
  inode = made.st_ino;
  return true;
}

// The old saved game and the old backup while a save by rename goes on.
// The old saved game gets a second name (`standIn`): a link, or where links
// are refused a copy; that name then becomes the backup's. The old backup
// is exchanged with it where the file system can, else set aside under a
// name of its own, and goes only once the save is done.
struct BackupStep {
  TemporaryFile standIn;   // the old saved game's second name until it is the backup
  TemporaryFile aside;     // the old backup, set aside, where no exchange is to be had
  bool exchanged = false;  // the old backup waits under standIn's name
  bool placed = false;     // the backup name holds the old saved game
  ino_t copyInode = 0;     // the copy's inode, when standIn is a copy
};

// A second name of the entry at `name`: a link, or a copy where the file
// system or its settings refuse links.
bool makeStandIn(int folder, const std::string& name, const struct stat& entry, BackupStep& step) {
  step.standIn.folder = folder;
  for (int attempt = 0;; ++attempt) {
    std::string linked = ".tavrin-bak-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (linkat(folder, name.c_str(), folder, linked.c_str(), 0) == 0) {
      step.standIn.name = linked;
      return true;
    }
    if (errno == EEXIST && attempt < 100) continue;
    if (!linksUnsupported(errno)) return false;
    break;
  }
  if (S_ISLNK(entry.st_mode)) {
    char target[PATH_MAX];
    ssize_t length = readlinkat(folder, name.c_str(), target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string copied =
          ".tavrin-lnk-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
      if (symlinkat(target, folder, copied.c_str()) == 0) {
        step.standIn.name = copied;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  int source = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (source < 0) return false;
  bool copied = createTemporaryFile(folder, entry.st_mode, step.standIn) &&
                fillCopy(source, entry, step.standIn, step.copyInode);
  int error = errno;
  close(source);
  errno = error;
  return copied;
}

// Sets the old backup aside under a name reserved for it.
bool setBackupAside(int folder, const std::string& backup, BackupStep& step) {
  if (!createTemporaryFile(folder, 0600, step.aside)) return false;
  close(step.aside.fd);
  step.aside.fd = -1;
  if (renameat(folder, backup.c_str(), folder, step.aside.name.c_str()) == 0) return true;
  discardTemporaryFile(step.aside);
  return false;
}

// Puts the stand-in under the backup name, keeping an old backup there.
bool placeBackup(int folder, const std::string& backup, BackupStep& step) {
  struct stat old;
  bool existed = fstatat(folder, backup.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed && errno != ENOENT) return false;
  if (existed && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (existed) {
    if (renameat2(folder, step.standIn.name.c_str(), folder, backup.c_str(), RENAME_EXCHANGE) ==
        0) {
      step.exchanged = step.placed = true;
      return true;
    }
    if (!exchangeUnsupported(errno) || !setBackupAside(folder, backup, step)) return false;
  }
  if (moveTemporaryFile(step.standIn, backup)) {
    step.placed = true;
    return true;
  }
  if (!step.aside.name.empty()) moveTemporaryFile(step.aside, backup);
  return false;
}

// The stand-in of the old saved game, put under the backup name unless the
// backup is to be kept as it is; then it only waits, to be put back should
// the save fail once the new file has the name.
bool makeBackup(int folder, const std::string& name, const struct stat& entry,
                const std::string& backup, bool keepBackup, BackupStep& step) {
  if (!makeStandIn(folder, name, entry, step)) return false;
  if (keepBackup || placeBackup(folder, backup, step)) return true;
  discardTemporaryFile(step.standIn);
  return false;
}

// After a failed save: the old saved game goes back under its name if the
// new one already took it, and the backup name gets back what it held.
void undoBackup(int folder, const std::string& name, const std::string& backup, BackupStep& step,
                bool newAtName) {
  int error = errno;
  if (step.placed && newAtName) {
    renameat(folder, backup.c_str(), folder, name.c_str());
    if (step.exchanged) moveTemporaryFile(step.standIn, backup);
  } else if (step.placed && step.exchanged) {
    renameat2(folder, step.standIn.name.c_str(), folder, backup.c_str(), RENAME_EXCHANGE);
  } else if (step.placed && step.aside.name.empty()) {
    unlinkat(folder, backup.c_str(), 0);
  } else if (!step.placed && newAtName && !step.standIn.name.empty()) {
    moveTemporaryFile(step.standIn, name);
  }
  if (step.placed && !step.aside.name.empty()) moveTemporaryFile(step.aside, backup);
  discardTemporaryFile(step.standIn);
  discardTemporaryFile(step.aside);
  errno = error;
}

// The backup as a complete, synced copy of the open saved game. An old
// backup is kept until the copy has its name and the folder is synced.
bool copyAsBackup(const SavedGameFile& file, int saved, const struct stat& info,
                  SaveFailure& failure) {
  const int folder = file.folder.fd;
  const std::string backup = backupName(file.name);
  BackupStep step;
  if (!createTemporaryFile(folder, info.st_mode, step.standIn)) {
    failure = openFailure();
    return false;
  }
  if (!fillCopy(saved, info, step.standIn, step.copyInode) || !placeBackup(folder, backup, step) ||
      !syncFolder(folder)) {
    failure = backupFailure();
    undoBackup(folder, file.name, backup, step, false);
    return false;
  }
  discardTemporaryFile(step.standIn);
  discardTemporaryFile(step.aside);
  return true;
}

// Opens the saved game for a rewrite in place: a regular file only.
int openForRewrite(const SavedGameFile& file, struct stat& info) {
  int saved =
      openat(file.folder.fd, file.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (saved < 0) return -1;
  bool known = fstat(saved, &info) == 0;
  if (known && S_ISREG(info.st_mode)) return saved;
  int error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  close(saved);
  errno = error;
  return -1;
}

// Rewrites the saved game where it stands, after a full backup: every name
// of the file sees the new contents, and no rename of it is needed. Once a
// rewrite has failed midway the backup holds the only whole copy of the
// file as loaded, and a later one keeps it.
bool rewriteInPlace(SavedGameFile& file, BitImage& image, std::FILE* err, SaveFailure& failure) {
  struct stat info = {};
  int saved = openForRewrite(file, info);
  if (saved < 0) {
    failure = openFailure();
    return false;
  }
  if (!file.backupHoldsLoaded && !copyAsBackup(file, saved, info, failure)) {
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
  if (!done) {
    failure = {false, false, true, error};
    file.backupHoldsLoaded = true;
  }
  return done;
}

// After a failed save by rename the run takes as loaded what its own steps
// left under the name: the old file, whose links moved its change time, or
// the copy that was put back in its place.
void takeWhatWasLeft(SavedGameFile& file, const struct stat& entry, const BackupStep& step) {
  struct stat now;
  if (fstatat(file.folder.fd, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  bool ours = now.st_dev == entry.st_dev &&
              (now.st_ino == entry.st_ino || (step.copyInode != 0 && now.st_ino == step.copyInode));
  if (S_ISREG(now.st_mode) && ours) file.identity = identityOf(now);
}

// After a save the file loaded, for a later save of the run, is the new one.
void takeWhatWasSaved(SavedGameFile& file) {
  struct stat now;
  if (fstatat(file.folder.fd, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  file.exists = true;
  file.type = now.st_mode & S_IFMT;
  file.identity = identityOf(now);
}

// The usual save: a new file renamed onto the old one's name after the old
// one has become the backup. Sends the save to rewriteInPlace where the
// rename would lose other names of the file or is refused.
bool replaceByRename(SavedGameFile& file, BitImage& image, std::FILE* err, SaveFailure& failure,
                     SaveResult& result) {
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
  if (folderRefusesRenames(folder)) {
    failure = writeFailure();
    failure.cause = "the folder is append-only or immutable";
    return false;
  }
  result.replacedPrevious = present;
  result.backupMade = present && !file.backupHoldsLoaded;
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
  BackupStep step;
  if (present && !makeBackup(folder, file.name, entry, backup, !result.backupMade, step)) {
    failure = backupFailure();
    discardTemporaryFile(temporary);
    takeWhatWasLeft(file, entry, step);
    return false;
  }
  bool moved = moveTemporaryFile(temporary, file.name);
  if (moved && syncFolder(folder)) {
    discardTemporaryFile(step.standIn);
    discardTemporaryFile(step.aside);
    return true;
  }
  int error = errno;
  undoBackup(folder, file.name, backup, step, moved);
  if (moved && !present) unlinkat(folder, file.name.c_str(), 0);  // there was none before
  discardTemporaryFile(temporary);
  takeWhatWasLeft(file, entry, step);
  if (!moved && regular && (error == EPERM || error == EACCES))
    return rewriteInPlace(file, image, err, failure);
  errno = error;
  failure = writeFailure();
  if (file.backupHoldsLoaded) failure.previousInBackup = true;
  return false;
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

SaveResult saveSavedGame(SavedGameFile& file, BitImage& image, std::FILE* err) {
  image.position = 0;
  HeldSignals held = holdEndingSignals();
  SaveFailure failure;
  SaveResult result;
  result.backupShown = backupPathShown(file);
  result.saved = replaceByRename(file, image, err, failure, result);
  if (result.saved) takeWhatWasSaved(file);
  if (!result.saved) report(err, file, failure);
  std::fflush(err);
  releaseEndingSignals(held);
  return result;
}

int32_t saveBitImage(SavedGameFile& file, BitImage& image, std::FILE* err) {
  return saveSavedGame(file, image, err).saved ? 0 : -1;
}

int32_t saveBitImage(const std::string& path, BitImage& image, std::FILE* err) {
  SavedGameFile file;
  if (!locateSavedGame(path, file)) {
    image.position = 0;
    int error = errno;
    std::fprintf(err, "ERROR: could not open output file '%s': %s\n", shownText(path, err).c_str(),
                 std::strerror(error));
    return -1;
  }
  return saveBitImage(file, image, err);
}
