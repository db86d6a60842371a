#include "files/save_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/descriptor.h"
#include "files/held_signals.h"
#include "files/regular_file.h"
#include "files/small_file.h"
#include "files/state_folder.h"
#include "files/temporary_file.h"

namespace {

constexpr char kPathSeparator = '/';
constexpr char kSeparatorInNames = '%';
constexpr const char* kTimeFormat = "%Y%m%dT%H%M%SZ";
constexpr std::size_t kTimeTextLength = 16;  // YYYYMMDDTHHMMSSZ
constexpr unsigned long kNameAttempts = 1000;
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;
constexpr const char* kSaveRecordEnd = "last-save";
constexpr const char* kCopyRecordEnd = ".party";
constexpr mode_t kPrivateFile = 0600;

const char* const kPercentInPath = "the saved game's real path holds a '%'";
const char* const kUnknownPath = "the saved game's real path cannot be known";
const char* const kNoStateFolder = "neither XDG_STATE_HOME nor HOME is set";
const char* const kBackupNotRegular = "the backup is not a regular file";

// The start every copy name of the saved game at `realPath` shares: the
// path with '/' turned into '%', and the '.' before the time.
std::string copyStem(const std::string& realPath) {
  std::string stem = realPath;
  std::replace(stem.begin(), stem.end(), kPathSeparator, kSeparatorInNames);
  return stem + '.';
}

// Whether `text` has the shape of kTimeFormat's text: digits, with 'T'
// after the date and 'Z' at the end.
bool isTimeText(std::string_view text) {
  constexpr std::size_t kDateLength = 8;
  if (text.size() != kTimeTextLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char expected = i == kDateLength ? 'T' : i == kTimeTextLength - 1 ? 'Z' : '\0';
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (expected ? text[i] != expected : !digit) return false;
  }
  return true;
}

// A copy's place in the history of its saved game: its time, then the
// number after it (none is 0).
struct CopyName {
  std::string name;
  std::string time;
  unsigned long number = 0;
};

// Whether `name` is a copy of the saved game whose names begin with `stem`.
bool parseCopyName(const std::string& name, const std::string& stem, CopyName& copy) {
  if (name.compare(0, stem.size(), stem) != 0) return false;
  std::string_view rest = std::string_view(name).substr(stem.size());
  if (rest.size() < kTimeTextLength || !isTimeText(rest.substr(0, kTimeTextLength))) return false;
  std::string_view number = rest.substr(kTimeTextLength);
  if (!number.empty()) {
    if (number.size() < 2 || number[0] != '.' || number[1] == '0' || number.size() > 10)
      return false;
    for (char c : number.substr(1))
      if (c < '0' || c > '9') return false;
    copy.number = std::stoul(std::string(number.substr(1)));
  }
  copy.name = name;
  copy.time = rest.substr(0, kTimeTextLength);
  return true;
}

// The copies of one saved game in the open folder, newest first.
bool copiesIn(int history, const std::string& stem, std::vector<CopyName>& copies) {
  Descriptor listed(dup(history));
  if (!listed) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(listed.fd), closedir);
  if (!entries) return false;
  releaseDescriptor(listed);  // the listing owns it now
  rewinddir(entries.get());
  errno = 0;
  while (dirent* entry = readdir(entries.get())) {
    CopyName copy;
    struct stat info;
    if (parseCopyName(entry->d_name, stem, copy) &&
        fstatat(history, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      copies.push_back(copy);
    errno = 0;
  }
  if (errno != 0) return false;
  std::sort(copies.begin(), copies.end(), [](const CopyName& a, const CopyName& b) {
    return a.time != b.time ? a.time > b.time : a.number > b.number;
  });
  return true;
}

// The names a new copy may take: `base` (number 0), `base`.1, `base`.2 and
// so on, from `first` on, past every copy of the same second.
struct NewCopyNames {
  std::string base;
  unsigned long first = 0;
};

// Takes the first free one of `names` with `take`, which fails with EEXIST
// on a name that is not free. False, with errno, for any other failure.
template <typename Take>
bool takeFreeName(const NewCopyNames& names, Take take, std::string& taken) {
  for (unsigned long number = names.first; number < names.first + kNameAttempts; ++number) {
    std::string name = number == 0 ? names.base : names.base + "." + std::to_string(number);
    if (take(name)) {
      taken = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Renames within `folder` only where `to` is free.
bool renameOntoFree(int folder, const std::string& from, const std::string& to) {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // No such rename on this file system: a link takes a name only if free.
  if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  unlinkat(folder, from.c_str(), 0);
  return true;
}

// Copies the rest of `source` into `copy`, in the kernel where it can.
bool copyRest(int source, int copy) {
  for (;;) {
    ssize_t got = copy_file_range(source, nullptr, copy, nullptr, kCopyBlock, 0);
    if (got == 0) return true;
    if (got > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  std::vector<uint8_t> block(kCopyBlock);
  for (;;) {
    ssize_t got = read(source, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!writeAllBytes(copy, block.data(), static_cast<std::size_t>(got))) return false;
  }
}

// The backup written into the history folder as a new file under a free name.
bool copyIntoHistory(int source, const struct stat& info, int history,
                     const NewCopyNames& names, std::string& taken) {
  TemporaryFile copy;
  if (!createTemporaryFile(history, info.st_mode & 07777, copy)) return false;
  bool done = copyRest(source, copy.fd.fd) && completeTemporaryFile(copy) &&
              takeFreeName(names, [&](const std::string& name) {
                return renameOntoFree(history, copy.name, name);
              }, taken);
  if (done) copy.name.clear();  // renamed: nothing is left to remove
  return done;
}

bool linksUnsupported(int error) {
  return error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == ENOSYS ||
         error == EMLINK;
}

// The backup put in the history under a free name, a second link of it where
// that can be had.
bool placeCopy(int backupFolder, const std::string& backupName, int history,
               const NewCopyNames& names, std::string& taken) {
  struct stat info;
  Descriptor source = openRegularFile(backupFolder, backupName, O_RDONLY | O_NOFOLLOW, info);
  if (!source) return false;
  bool placed = takeFreeName(names, [&](const std::string& name) {
    return linkat(backupFolder, backupName.c_str(), history, name.c_str(), 0) == 0;
  }, taken);
  if (!placed && linksUnsupported(errno))
    placed = copyIntoHistory(source.fd, info, history, names, taken);
  return placed;
}

// Removes the saved game's copies past the newest kKeptCopies, never the
// one just made.
void removeOldCopies(int history, const std::string& stem, const std::string& kept) {
  std::vector<CopyName> copies;
  if (!copiesIn(history, stem, copies)) return;
  for (std::size_t i = kKeptCopies; i < copies.size(); ++i)
    if (copies[i].name != kept) {
      unlinkat(history, copies[i].name.c_str(), 0);
      unlinkat(history, copyRecordName(copies[i].name).c_str(), 0);
    }
}

// Numbered past the copies made within the same second, so that the order
// of the names is the order of the saves even where an older one of that
// second is gone.
NewCopyNames newCopyNames(int history, const std::string& stem, const std::string& time) {
  NewCopyNames names{stem + time, 0};
  std::vector<CopyName> copies;
  if (copiesIn(history, stem, copies))
    for (const CopyName& copy : copies)
      if (copy.time == time) names.first = std::max(names.first, copy.number + 1);
  return names;
}

HistoryCopy failedCopy(const char* cause) { return {HistoryOutcome::kFailed, cause, ""}; }
HistoryCopy failedCopy(int error) { return {HistoryOutcome::kFailed, std::strerror(error), ""}; }

HistoryCopy keepCopyHeld(int backupFolder, const std::string& backupName,
                         const std::string& realPath, time_t when, const std::string& history) {
  struct stat backup;
  if (fstatat(backupFolder, backupName.c_str(), &backup, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? HistoryCopy{HistoryOutcome::kNoBackup, "", ""} : failedCopy(errno);
  if (!S_ISREG(backup.st_mode)) return failedCopy(kBackupNotRegular);
  if (history.empty()) return failedCopy(kNoStateFolder);
  if (realPath.empty()) return failedCopy(kUnknownPath);
  if (realPath.find(kSeparatorInNames) != std::string::npos) return failedCopy(kPercentInPath);
  if (!makeFolders(history)) return failedCopy(errno);
  Descriptor opened(open(history.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) return failedCopy(errno);
  const int folder = opened.fd;
  const std::string stem = copyStem(realPath);
  const NewCopyNames names = newCopyNames(folder, stem, copyTimeText(when));
  long longest = fpathconf(folder, _PC_NAME_MAX);
  std::string taken;
  bool placed = false;
  if (longest >= 0 && names.base.size() > static_cast<std::size_t>(longest))
    errno = ENAMETOOLONG;
  else
    placed = placeCopy(backupFolder, backupName, folder, names, taken);
  int error = errno;
  if (placed) {
    syncFolder(folder);
    removeOldCopies(folder, stem, taken);
  }
  return placed ? HistoryCopy{HistoryOutcome::kKept, "", taken} : failedCopy(error);
}

}  // namespace

std::string historyFolderPath() {
  std::string state = stateFolderPath();
  return state.empty() ? "" : state + "/backups";
}

bool realPathOf(int folder, const std::string& name, std::string& path) {
  std::string link = "/proc/self/fd/" + std::to_string(folder);
  std::vector<char> buffer(4096);
  ssize_t got;
  while ((got = readlink(link.c_str(), buffer.data(), buffer.size())) >= 0 &&
         static_cast<std::size_t>(got) == buffer.size())
    buffer.resize(2 * buffer.size());
  if (got <= 0 || buffer[0] != kPathSeparator) return false;
  std::string where(buffer.data(), static_cast<std::size_t>(got));
  // A removed folder is told as its old path and " (deleted)", and one out
  // of reach by a path from another root: the path must lead back to it.
  struct stat held, found;
  if (fstat(folder, &held) != 0 || stat(where.c_str(), &found) != 0 ||
      held.st_dev != found.st_dev || held.st_ino != found.st_ino)
    return false;
  path = (where.back() == kPathSeparator ? where : where + kPathSeparator) + name;
  return true;
}

std::string copyTimeText(time_t when) {
  struct tm parts;
  char text[kTimeTextLength + 1] = {};
  if (!gmtime_r(&when, &parts) || strftime(text, sizeof text, kTimeFormat, &parts) == 0) return "";
  return text;
}

HistoryCopy keepCopy(int backupFolder, const std::string& backupName, const std::string& realPath,
                     time_t when, const std::string& history) {
  HeldSignals held;
  return keepCopyHeld(backupFolder, backupName, realPath, when, history);
}

bool listCopies(const std::string& history, const std::string& realPath,
                std::vector<std::string>& paths) {
  paths.clear();
  if (history.empty() || realPath.find(kSeparatorInNames) != std::string::npos) return true;
  Descriptor folder(open(history.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return errno == ENOENT || errno == ENOTDIR;  // no history yet
  std::vector<CopyName> copies;
  bool listed = copiesIn(folder.fd, copyStem(realPath), copies);
  int error = errno;
  for (const CopyName& copy : copies) paths.push_back(history + kPathSeparator + copy.name);
  errno = error;
  return listed;
}

std::string saveRecordName(const std::string& realPath) {
  if (realPath.empty() || realPath.find(kSeparatorInNames) != std::string::npos) return "";
  return copyStem(realPath) + kSaveRecordEnd;
}

std::string copyRecordName(const std::string& copyName) { return copyName + kCopyRecordEnd; }

bool readHistoryRecord(const std::string& history, const std::string& name, std::size_t maxBytes,
                       std::string& text) {
  std::string why;
  return !history.empty() && !name.empty() &&
         readSmallFile(history + kPathSeparator + name, maxBytes, text, why);
}

bool keepHistoryRecord(const std::string& history, const std::string& name,
                       std::string_view text, std::string& cause) {
  if (history.empty()) {
    cause = kNoStateFolder;
    return false;
  }
  Descriptor folder;
  if (makeFolders(history)) folder = Descriptor(open(history.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!folder || !writeWholeFile(folder.fd, name, {bytes, text.size()}, kPrivateFile)) {
    cause = std::strerror(errno);
    return false;
  }
  return true;
}
