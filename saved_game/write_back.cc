#include "saved_game/write_back.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "files/descriptor.h"
#include "files/path_names.h"
#include "files/regular_file.h"
#include "files/temporary_file.h"
#include "process/held_signals.h"
#include "saved_game/packed_image.h"
#include "saved_game/saved_game_lock.h"

namespace {

constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

Failure openFailure() { return failedWithErrno(FailedStep::kOpen); }

// The folder of `file` took no new file (`failed`), though the file itself
// was opened for writing: kOpen, with the folder named as the backup's path
// shows it.
Failure folderRefusal(const SavedGameFile& file, Failure failed) {
  const std::string& shown = file.folderShown;
  if (shown.empty())
    failed.subject = ".";
  else
    failed.subject = shown.size() == 1 ? shown : shown.substr(0, shown.size() - 1);
  return failed;
}
Failure writeFailure() { return failedWithErrno(FailedStep::kWrite); }
Failure backupFailure() { return failedWithErrno(FailedStep::kBackup); }

// `failed`, told as a failure of the save's step `step`.
Failure asStep(FailedStep step, Failure failed) {
  failed.step = step;
  return failed;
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


// Copies the open file whole into `copy`.
Failure copyContents(int source, int copy) {
  std::vector<uint8_t> block(kWriteBlock);
  for (off_t offset = 0;;) {
    ssize_t got = pread(source, block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failedWithErrno(FailedStep::kRead);
    if (got == 0) return Failure{};
    if (Failure failed = writeAllBytes(copy, block.data(), static_cast<std::size_t>(got)))
      return failed;
    offset += got;
  }
}

// Fills the new temporary file `copy` with the open file `source`, its
// owner too, and syncs it, since the copy may soon be the only whole one;
// `inode` tells the copy.
Failure fillCopy(int source, const struct stat& info, TemporaryFile& copy, ino_t& inode) {
  takeOwner(copy.fd.fd, info);
  struct stat made;
  if (fstat(copy.fd.fd, &made) != 0) return writeFailure();
  if (Failure failed = copyContents(source, copy.fd.fd)) return failed;
  if (Failure failed = completeTemporaryFile(copy)) return failed;
  inode = made.st_ino;
  return Failure{};
}

// The old saved game and the old backup while a save by rename goes on.
// The old saved game gets a second name (`standIn`): a link, or where links
// are refused a copy; that name then becomes the backup's. The old backup
// is exchanged with it where the file system can, else set aside under a
// name of its own, and goes only once the save is done: what is still here
// when the step goes is removed.
struct BackupStep {
  TemporaryFile standIn;   // the old saved game's second name until it is the backup
  TemporaryFile aside;     // the old backup, set aside, where no exchange is to be had
  bool exchanged = false;  // the old backup waits under standIn's name
  bool placed = false;     // the backup name holds the old saved game
  ino_t copyInode = 0;     // the copy's inode, when standIn is a copy
  Descriptor copyHeld;     // that copy, open for reading, where it could be opened
};

// A descriptor of the same open file, or none.
Descriptor duplicateOf(const Descriptor& fd) {
  return fd ? Descriptor(fcntl(fd.fd, F_DUPFD_CLOEXEC, 0)) : Descriptor();
}

// The stand-in just made as a copy, opened for reading by its name of our
// own while nothing else can have it, and checked to be that file.
void holdCopy(BackupStep& step) {
  struct stat made, opened;
  Descriptor held;
  if (!openRegularFile(step.standIn.folder, step.standIn.name, O_RDONLY | O_NOFOLLOW, held,
                       opened) &&
      fstat(step.standIn.fd.fd, &made) == 0 && made.st_ino == opened.st_ino &&
      made.st_dev == opened.st_dev)
    step.copyHeld = std::move(held);
}

// Tells the watch, where there is one, that the old file at `old` is about
// to be backed up.
void announceBackup(BackupWatch* watch, int old) {
  if (watch && watch->beforeBackup) watch->beforeBackup(watch->context, old);
}

// A second name of the entry at `name`: a link, or a copy where the file
// system or its settings refuse links.
Failure makeStandIn(int folder, const std::string& name, const struct stat& entry,
                    BackupStep& step) {
  for (int attempt = 0;; ++attempt) {
    std::string linked = nextTemporaryName(folder, step.standIn);
    if (linkat(folder, name.c_str(), folder, linked.c_str(), 0) == 0) {
      step.standIn.name = linked;
      return Failure{};
    }
    if (errno == EEXIST && attempt < 100) continue;
    if (!linksUnsupported(errno)) return backupFailure();
    break;
  }
  if (S_ISLNK(entry.st_mode)) {
    char target[PATH_MAX];
    ssize_t length = readlinkat(folder, name.c_str(), target, sizeof target - 1);
    if (length < 0) return backupFailure();
    target[length] = '\0';
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string copied = nextTemporaryName(folder, step.standIn);
      if (symlinkat(target, folder, copied.c_str()) == 0) {
        step.standIn.name = copied;
        return Failure{};
      }
      if (errno != EEXIST) return backupFailure();
    }
    return backupFailure();
  }
  struct stat info;
  Descriptor source;
  if (Failure failed = openRegularFile(folder, name, O_RDONLY | O_NOFOLLOW, source, info))
    return failed;
  if (Failure failed = createTemporaryFile(folder, entry.st_mode, step.standIn)) return failed;
  holdCopy(step);
  return fillCopy(source.fd, entry, step.standIn, step.copyInode);
}

// Sets the old backup aside under a name reserved for it, which tells a
// later run where it goes back should this one be killed meanwhile.
Failure setBackupAside(int folder, const std::string& backup, BackupStep& step) {
  if (Failure failed = createTemporaryFile(folder, 0600, step.aside, backup)) return failed;
  step.aside.fd = Descriptor();
  if (renameat(folder, backup.c_str(), folder, step.aside.name.c_str()) == 0) return Failure{};
  const Failure failed = backupFailure();
  // The name reserved holds no old backup: it must not claim one.
  discardTemporaryFile(step.aside);
  return failed;
}

// Puts the stand-in under the backup name, keeping an old backup there.
Failure placeBackup(int folder, const std::string& backup, BackupStep& step) {
  struct stat old;
  bool existed = fstatat(folder, backup.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed && errno != ENOENT) return backupFailure();
  if (existed && S_ISDIR(old.st_mode)) return Failure(FailedStep::kBackup, EISDIR);
  if (existed) {
    if (renameat2(folder, step.standIn.name.c_str(), folder, backup.c_str(), RENAME_EXCHANGE) ==
        0) {
      step.exchanged = step.placed = true;
      return Failure{};
    }
    if (!exchangeUnsupported(errno)) return backupFailure();
    if (Failure failed = setBackupAside(folder, backup, step)) return failed;
  }
  const Failure moved = moveTemporaryFile(step.standIn, backup);
  if (!moved) {
    step.placed = true;
    return Failure{};
  }
  // Where the old backup cannot go back either, that is what is told.
  if (!step.aside.name.empty())
    if (Failure back = moveTemporaryFile(step.aside, backup)) return back;
  return moved;
}

// The stand-in of the old saved game, put under the backup name unless the
// backup is to be kept as it is; then it only waits, to be put back should
// the save fail once the new file has the name.
Failure makeBackup(int folder, const std::string& name, const struct stat& entry,
                   const std::string& backup, bool keepBackup, BackupStep& step) {
  if (Failure failed = makeStandIn(folder, name, entry, step)) return failed;
  return keepBackup ? Failure{} : placeBackup(folder, backup, step);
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
  errno = error;
}

// The backup as a complete, synced copy of the open saved game, held open
// in `held` for reading. An old backup is kept until the copy has its name
// and the folder is synced.
Failure copyAsBackup(const SavedGameFile& file, int saved, const struct stat& info,
                     Descriptor& held) {
  const int folder = file.folder.fd;
  const std::string backup = backupName(file.name);
  BackupStep step;
  if (Failure failed = createTemporaryFile(folder, info.st_mode, step.standIn))
    return folderRefusal(file, failed);
  holdCopy(step);
  // The backup's name is on disk before the saved game is written into.
  Failure failed = fillCopy(saved, info, step.standIn, step.copyInode);
  if (!failed) failed = placeBackup(folder, backup, step);
  if (!failed) failed = syncFolder(folder);
  if (failed) {
    undoBackup(folder, file.name, backup, step, false);
    return asStep(FailedStep::kBackup, failed);
  }
  held = std::move(step.copyHeld);
  return Failure{};
}

// Rewrites the saved game where it stands, after a full backup: every name
// of the file sees the new contents, and no rename of it is needed. Once a
// rewrite has failed midway the backup holds the only whole copy of the
// file as loaded, and a later one keeps it.
bool rewriteInPlace(SavedGameFile& file, const BitImage& image, SaveResult& result,
                    BackupWatch* watch, int cores) {
  Failure& failure = result.failure;
  struct stat info;
  Descriptor saved;
  if (Failure failed =
          openRegularFile(file.folder.fd, file.name, O_RDWR | O_NOFOLLOW, saved, info)) {
    failure = failed;
    return false;
  }
  announceBackup(watch, saved.fd);
  // The file as it was before the rewrite: the backup made now, or the one
  // that a rewrite which failed midway made.
  Descriptor backup = duplicateOf(file.backupMade);
  if (!file.backupHoldsLoaded) {
    if (Failure failed = copyAsBackup(file, saved.fd, info, backup)) {
      failure = failed;
      return false;
    }
  }
  // The rewrite is on disk before the save is said to be done.
  int64_t written = 0;
  Failure failed = writePackedImage(saved.fd, image, result.paddedBits, written, cores);
  if (!failed && written != info.st_size && ftruncate(saved.fd, written) != 0)
    failed = writeFailure();
  if (!failed && fsync(saved.fd) != 0) failed = writeFailure();
  struct stat now;
  if (failed && fstat(saved.fd, &now) == 0) file.identity = identityOf(now);
  if (Failure closed = closeDescriptor(saved); closed && !failed) failed = closed;
  if (failed) {
    failure = asStep(FailedStep::kWrite, failed);
    result.previousInBackup = true;
    file.backupHoldsLoaded = true;
    file.backupMade = std::move(backup);
  } else if (watch) {
    watch->backup = std::move(backup);
  }
  return !failed;
}

// After a failed save by rename the run takes as loaded what its own steps
// left under the name: the old file, whose links moved its change time, or
// the copy (`copyInode`) that was put back in its place. Taken once every
// link the save made is gone.
void takeWhatWasLeft(SavedGameFile& file, const struct stat& entry, ino_t copyInode) {
  struct stat now;
  if (fstatat(file.folder.fd, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  bool ours = now.st_dev == entry.st_dev &&
              (now.st_ino == entry.st_ino || (copyInode != 0 && now.st_ino == copyInode));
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

// What stands under the saved game's name as a save begins.
struct NameAtSave {
  struct stat entry = {};  // what the name holds, when present
  Descriptor old;          // that file, open for reading, where it is a regular file
  bool present = false;    // the name holds anything
  bool regular = false;    // the name holds a regular file
};

// Looks at the name before anything is made: a folder or a device is
// never moved aside or written into, and a folder that refuses renames
// takes nothing. The failure when the save cannot go on.
Failure lookAtName(const SavedGameFile& file, NameAtSave& at) {
  at.present = fstatat(file.folder.fd, file.name.c_str(), &at.entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!at.present && errno != ENOENT) return openFailure();
  at.regular = at.present && S_ISREG(at.entry.st_mode);
  struct stat opened;
  if (at.regular)
    openRegularFile(file.folder.fd, file.name, O_RDONLY | O_NOFOLLOW, at.old, opened);
  if (at.old && (opened.st_dev != at.entry.st_dev || opened.st_ino != at.entry.st_ino))
    at.old = Descriptor();
  if (at.present && !at.regular && !S_ISLNK(at.entry.st_mode))
    return Failure(FailedStep::kOpen, S_ISDIR(at.entry.st_mode) ? EISDIR : EINVAL);
  if (folderTakesNoRemovals(file.folder.fd)) {
    Failure failure = writeFailure();
    failure.cause = "the folder is append-only or immutable";
    return failure;
  }
  return Failure{};
}

// How a save by rename went.
enum class RenameOutcome {
  kSaved,
  kFailed,          // the result tells why; everything is as it was
  kRewriteInPlace,  // the folder refused the rename: the file is to be rewritten where it is
};

// The new file written whole beside the name, then renamed onto it once the
// old one has become the backup; on failure everything is undone, and the
// temporary names the save made go with it. `copyInode` tells a copy of
// the old file that a failure may have put back under the name. The new
// file joins `lock` before it takes the name.
RenameOutcome renameIntoPlace(SavedGameFile& file, const BitImage& image, const NameAtSave& at,
                              SaveResult& result, ino_t& copyInode, SavedGameLock& lock,
                              BackupWatch* watch, int cores) {
  const int folder = file.folder.fd;
  const std::string backup = backupName(file.name);
  Failure& failure = result.failure;
  TemporaryFile temporary;
  if (Failure failed = createTemporaryFile(
          folder, at.regular ? std::optional<mode_t>(at.entry.st_mode) : std::nullopt, temporary)) {
    failure = at.regular ? folderRefusal(file, failed) : failed;
    return RenameOutcome::kFailed;
  }
  if (at.regular) takeOwner(temporary.fd.fd, at.entry);
  lockNewFile(temporary.fd.fd, lock);
  // Synced before its rename: a crash must never leave the name on a file
  // whose data never reached the disk.
  int64_t written = 0;
  Failure failed = writePackedImage(temporary.fd.fd, image, result.paddedBits, written, cores);
  if (!failed) failed = completeTemporaryFile(temporary);
  if (failed) {
    failure = asStep(FailedStep::kWrite, failed);
    return RenameOutcome::kFailed;
  }
  BackupStep step;
  if (at.present) announceBackup(watch, lock.fd ? lock.fd.fd : at.old.fd);
  if (at.present)
    failed = makeBackup(folder, file.name, at.entry, backup, !result.backupMade, step);
  if (failed) {
    failure = asStep(FailedStep::kBackup, failed);
    copyInode = step.copyInode;
    return RenameOutcome::kFailed;
  }
  // The renames are on disk before the save is said to be done.
  failed = moveTemporaryFile(temporary, file.name);
  const bool moved = !failed;
  if (moved) failed = syncFolder(folder);
  if (!failed) {
    if (watch && step.copyInode != 0) watch->backup = std::move(step.copyHeld);
    return RenameOutcome::kSaved;
  }
  undoBackup(folder, file.name, backup, step, moved);
  if (moved && !at.present) unlinkat(folder, file.name.c_str(), 0);  // there was none before
  copyInode = step.copyInode;
  if (!moved && at.regular && (failed.error == EPERM || failed.error == EACCES))
    return RenameOutcome::kRewriteInPlace;
  failure = asStep(FailedStep::kWrite, failed);
  result.previousInBackup = file.backupHoldsLoaded;
  return RenameOutcome::kFailed;
}

// The usual save: a new file renamed onto the old one's name after the old
// one has become the backup. Sends the save to rewriteInPlace where the
// rename would lose other names of the file or is refused.
bool replaceByRename(SavedGameFile& file, const BitImage& image, SaveResult& result,
                     SavedGameLock& lock, BackupWatch* watch, int cores) {
  NameAtSave at;
  if (Failure failed = lookAtName(file, at)) {
    result.failure = failed;
    return false;
  }
  result.replacedPrevious = at.present;
  result.backupMade = at.present && !file.backupHoldsLoaded;
  if (at.regular && (at.entry.st_nlink > 1 || stickyFolderRefusesRename(file.folder.fd, at.entry)))
    return rewriteInPlace(file, image, result, watch, cores);
  ino_t copyInode = 0;
  RenameOutcome outcome = renameIntoPlace(file, image, at, result, copyInode, lock, watch, cores);
  if (outcome == RenameOutcome::kSaved) {
    // The backup is the old file itself where a link made it, or the one
    // an earlier save made and this one kept.
    if (watch && !watch->backup)
      watch->backup = result.backupMade ? std::move(at.old) : duplicateOf(file.backupMade);
    return true;
  }
  takeWhatWasLeft(file, at.entry, copyInode);
  return outcome == RenameOutcome::kRewriteInPlace && rewriteInPlace(file, image, result, watch, cores);
}

}  // namespace

std::string backupName(const std::string& path) {
  std::size_t dot = path.find('.', lastNameStart(path) + 1);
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

SaveResult saveBitImage(SavedGameFile& file, const BitImage& image, SavedGameLock& lock,
                        BackupWatch* watch, int cores) {
  HeldSignals held;
  SaveResult result;
  result.backupShown = backupPathShown(file);
  result.saved = replaceByRename(file, image, result, lock, watch, cores);
  if (result.saved) takeWhatWasSaved(file);
  return result;
}
