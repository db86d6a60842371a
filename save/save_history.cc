#include "save/save_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "os/descriptor.h"
#include "os/held_signals.h"
#include "os/regular_file.h"
#include "os/removed_file.h"
#include "os/run_claim.h"
#include "os/small_file.h"
#include "os/state_folder.h"
#include "os/temporary_file.h"
#include "save/private_copy.h"

namespace {

constexpr char kPathSeparator = '/';
constexpr char kSeparatorInNames = '%';
constexpr const char* kHistoryFolderName = "backups";
constexpr std::size_t kTimeTextLength = 16;  // YYYYMMDDTHHMMSSZ
constexpr time_t kFirstStamp = -62167219200;  // 0000-01-01 00:00:00 UTC
constexpr time_t kLastStamp = 253402300799;   // 9999-12-31 23:59:59 UTC
constexpr unsigned long kNameAttempts = 1000;
constexpr const char* kLongestNumber = ".999999999";  // the number of a copy within a second
constexpr std::size_t kTailLength = 120;  // of the real path, in a name that holds its hash
constexpr const char* kSaveRecordEnd = "last-save";
constexpr const char* kCopyRecordEnd = ".party";

const char* const kUnknownPath = "the saved game's real path cannot be known";
const char* const kNoStateFolder = "neither XDG_STATE_HOME nor HOME is set";
const char* const kBackupNotRegular = "the backup is not a regular file";
const char* const kFolderTakesNoRemovals = "is append-only or immutable";

// The length of the UTF-8 character that `text` begins with, or 0 where
// it begins with no such character.
std::size_t utf8CharacterLength(std::string_view text) {
  struct Lead {
    unsigned char first, last;  // the lead bytes of a length
    std::size_t length;
    unsigned char secondLow, secondHigh;  // what the byte after such a lead may be
  };
  static constexpr Lead kLeads[] = {
      {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
      {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
      {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (const Lead& lead : kLeads) {
    if (byte(0) < lead.first || byte(0) > lead.last) continue;
    if (lead.length == 1) return 1;
    if (text.size() < lead.length || byte(1) < lead.secondLow || byte(1) > lead.secondHigh) return 0;
    for (std::size_t i = 2; i < lead.length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return lead.length;
  }
  return 0;
}

// The longest tail of `path` of at most kTailLength bytes that begins
// where a character begins; where the path is not UTF-8, each byte counts
// as a character of its own.
std::string_view pathTail(std::string_view path) {
  std::size_t at = 0;
  while (path.size() - at > kTailLength) at += std::max<std::size_t>(1, utf8CharacterLength(path.substr(at)));
  return path.substr(at);
}

// The 64-bit FNV-1a hash of `bytes`.
uint64_t pathHash(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// `path` with '/' turned into '%'.
std::string percentText(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), kPathSeparator, kSeparatorInNames);
  return text;
}

// The start every copy name of the saved game at `realPath` shares, in a
// folder that takes names of up to `longestName` bytes (less than 0: no
// limit known): the path with '/' turned into '%' and the '.' before the
// time. Where the longest name a copy can take would not fit, or the path
// holds a '%' (which the names could not tell from a '/'), it is "%%", the
// path's hash in hexadecimal, '%', and only the path's tail so turned.
std::string copyStem(const std::string& realPath, long longestName) {
  const std::string plain = percentText(realPath) + '.';
  const std::size_t longest = plain.size() + kTimeTextLength + std::strlen(kLongestNumber);
  if (realPath.find(kSeparatorInNames) == std::string::npos &&
      (longestName < 0 || longest <= static_cast<std::size_t>(longestName)))
    return plain;
  char hash[17];
  snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(pathHash(realPath)));
  return std::string(2, kSeparatorInNames) + hash + kSeparatorInNames +
         percentText(pathTail(realPath)) + '.';
}

// Whether `text` has the shape of a copy's time: digits, with 'T' after
// the date and 'Z' at the end.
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
    if (number.size() < 2 || number[0] != '.' || number[1] == '0' ||
        number.size() > std::strlen(kLongestNumber))
      return false;
    for (char c : number.substr(1))
      if (c < '0' || c > '9') return false;
    copy.number = std::stoul(std::string(number.substr(1)));
  }
  copy.name = name;
  copy.time = rest.substr(0, kTimeTextLength);
  return true;
}

// The copies of one saved game in the open folder, newest first: in the
// order of the saves, which the names keep; with `left`, the names that
// killed runs may have left there too.
bool copiesIn(int history, const std::string& stem, std::vector<CopyName>& copies,
              LeftNames* left = nullptr) {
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
    if (left) noteLeftName(entry->d_name, *left);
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
  bool clockBehind = false;  // the time is the newest copy's, the clock reading earlier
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

// Renames the completed file onto `to` only where that name is free.
bool moveOntoFreeName(TemporaryFile& file, const std::string& to) {
  if (renameat2(file.folder, file.name.c_str(), file.folder, to.c_str(), RENAME_NOREPLACE) == 0) {
    file.name.clear();
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // No such rename on this file system: a link takes a name only if free,
  // and the temporary name goes with the file.
  return linkat(file.folder, file.name.c_str(), file.folder, to.c_str(), 0) == 0;
}

// The backup put in the history under a free name, as a file of its own.
bool placeCopy(int backupFolder, const std::string& backupName, int history,
               const NewCopyNames& names, CopyAhead* ahead, std::string& taken) {
  // The source is the backup the save has just made: whether the save
  // renamed the old file to that name or, rewriting in place, synced a full
  // copy of it there first, it holds the file as it was before the save. A
  // descriptor of the old file would not, as a rewrite in place changes
  // that very file.
  struct stat info;
  Descriptor source = openRegularFile(backupFolder, backupName, O_RDONLY | O_NOFOLLOW, info);
  if (!source) return false;
  auto placed = [&](TemporaryFile& copy) {
    return takeFreeName(names, [&](const std::string& name) {
      return moveOntoFreeName(copy, name);
    }, taken);
  };
  if (ahead)
    if (TemporaryFile* made = takeCopyAhead(*ahead, history, info)) return placed(*made);
  TemporaryFile copy;
  return writePrivateCopy(source.fd, history, copy) && placed(copy);
}

// The days since 1970-01-01 of the date "YYYYMMDD" that a copy's time
// begins with, on the calendar of today's years.
long dayNumber(std::string_view time) {
  auto digits = [&](std::size_t from, std::size_t count) {
    long value = 0;
    for (char c : time.substr(from, count)) value = 10 * value + (c - '0');
    return value;
  };
  long year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The time that a copy's time text "YYYYMMDDTHHMMSSZ" stands for.
time_t timeOfCopy(std::string_view time) {
  constexpr time_t kDay = 24 * 60 * 60;
  auto number = [&](std::size_t from) { return (time[from] - '0') * 10 + (time[from + 1] - '0'); };
  return static_cast<time_t>(dayNumber(time)) * kDay + number(9) * 3600 + number(11) * 60 + number(13);
}

// Which of `copies` (newest first) stay: the newest kKeptCopies, and the
// newest copy of each of the kKeptDays days before the newest copy's day.
std::vector<bool> copiesThatStay(const std::vector<CopyName>& copies) {
  std::vector<bool> stays(copies.size(), false);
  if (copies.empty()) return stays;
  const long newestDay = dayNumber(copies.front().time);
  long dayBefore = newestDay;  // the days only go back, newest first
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const long day = dayNumber(copies[i].time);
    const bool newestOfItsDay = day < dayBefore;
    if (newestOfItsDay) dayBefore = day;
    stays[i] = i < kKeptCopies ||
               (newestOfItsDay && newestDay - day <= static_cast<long>(kKeptDays));
  }
  return stays;
}

// Removes the saved game's copies that do not stay, never the one just
// made.
void removeOldCopies(int history, const std::string& stem, const std::string& kept) {
  std::vector<CopyName> copies;
  if (!copiesIn(history, stem, copies)) return;
  const std::vector<bool> stays = copiesThatStay(copies);
  for (std::size_t i = 0; i < copies.size(); ++i)
    if (!stays[i] && copies[i].name != kept) {
      removeFile(history, copies[i].name);
      unlinkat(history, copyRecordName(copies[i].name).c_str(), 0);
    }
}

// Copies that earlier versions of the program made as second links of a
// backup would change with it: each is replaced by a file of its own. One
// that cannot be stays as it was.
void copyApartLinkedCopies(int history, const std::string& stem) {
  std::vector<CopyName> copies;
  if (!copiesIn(history, stem, copies)) return;
  bool replaced = false;
  for (const CopyName& linked : copies) {
    struct stat info;
    Descriptor source = openRegularFile(history, linked.name, O_RDONLY | O_NOFOLLOW, info);
    if (!source || info.st_nlink <= 1) continue;
    TemporaryFile copy;
    if (writePrivateCopy(source.fd, history, copy) && moveTemporaryFile(copy, linked.name))
      replaced = true;
  }
  if (replaced) syncFolder(history);
}

// The names for a copy made at `time`: numbered past the newest copy where
// that is of the same second, so that the order of the names is the order
// of the saves even where an older one of that second is gone, and under
// the newest copy's time where the clock reads earlier.
NewCopyNames newCopyNames(int history, const std::string& stem, const std::string& time,
                          LeftNames* left) {
  std::vector<CopyName> copies;
  if (!copiesIn(history, stem, copies, left) || copies.empty() || copies.front().time < time)
    return {stem + time, 0, false};
  const CopyName& newest = copies.front();
  return {stem + newest.time, newest.number + 1, time < newest.time};
}

// The history folder below `stateHome`, checked on the way down.
OwnFolder openHistoryFolder(const std::string& stateHome, bool make) {
  OwnFolder folder = openOwnFolder(stateHome, {kStateFolderName, kHistoryFolderName}, make);
  if (!folder.fd || !folderTakesNoRemovals(folder.fd.fd)) return folder;
  OwnFolder refused;
  refused.failure = Failure{FailedStep::kRefused, 0, kFolderTakesNoRemovals};
  refused.folder = historyFolderIn(stateHome);
  return refused;
}

HistoryCopy failedCopy(const char* cause) {
  HistoryCopy failed;
  failed.failure = Failure{FailedStep::kRefused, 0, cause};
  return failed;
}

HistoryCopy failedCopy(FailedStep step, int error) {
  HistoryCopy failed;
  failed.failure = Failure{step, error, nullptr};
  return failed;
}

// The history folder could not be had.
HistoryCopy failedCopy(const OwnFolder& history) {
  HistoryCopy failed;
  failed.failure = history.failure;
  failed.folder = history.folder;
  return failed;
}

HistoryCopy keptCopy(const std::string& name, bool clockBehind) {
  HistoryCopy kept;
  kept.name = name;
  kept.clockBehind = clockBehind;
  return kept;
}

HistoryCopy keepCopyIn(int history, int backupFolder, const std::string& backupName,
                       const std::string& realPath, time_t when, CopyAhead* ahead) {
  const long longest = fpathconf(history, _PC_NAME_MAX);
  const std::string stem = copyStem(realPath, longest);
  // What killed runs left in the folder goes too, found by the same listing.
  LeftNames left;
  const NewCopyNames names = newCopyNames(history, stem, copyTimeText(when), &left);
  sweepNotedNames(history, left);
  if (longest >= 0 && names.base.size() > static_cast<std::size_t>(longest))
    return failedCopy(FailedStep::kOpen, ENAMETOOLONG);
  std::string taken;
  if (!placeCopy(backupFolder, backupName, history, names, ahead, taken))
    return failedCopy(FailedStep::kWrite, errno);
  syncFolder(history);
  removeOldCopies(history, stem, taken);
  copyApartLinkedCopies(history, stem);
  return keptCopy(taken, names.clockBehind);
}

HistoryCopy keepCopyHeld(int backupFolder, const std::string& backupName,
                         const std::string& realPath, time_t when, const std::string& stateHome,
                         CopyAhead* ahead) {
  struct stat backup;
  if (fstatat(backupFolder, backupName.c_str(), &backup, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return failedCopy(FailedStep::kOpen, errno);
    HistoryCopy none;
    none.noBackup = true;
    return none;
  }
  if (!S_ISREG(backup.st_mode)) return failedCopy(kBackupNotRegular);
  if (stateHome.empty()) return failedCopy(kNoStateFolder);
  if (realPath.empty()) return failedCopy(kUnknownPath);
  OwnFolder history = openHistoryFolder(stateHome, true);
  if (!history.fd) return failedCopy(history);
  return keepCopyIn(history.fd.fd, backupFolder, backupName, realPath, when, ahead);
}

}  // namespace

std::string historyFolderIn(const std::string& stateHome) {
  return stateHome + kPathSeparator + kStateFolderName + kPathSeparator + kHistoryFolderName;
}

std::string historyFolderPath() {
  std::string home = stateHomePath();
  return home.empty() ? "" : historyFolderIn(home);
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
  // Four digits of year, so that the names sort as the times do.
  when = std::clamp(when, kFirstStamp, kLastStamp);
  struct tm parts;
  char text[64] = {};
  if (!gmtime_r(&when, &parts)) return "";
  snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
           parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

CopyAheadHandle startHistoryCopyAhead(int folder, const std::string& name,
                                      const std::string& stateHome) {
  struct stat info;
  if (stateHome.empty() || fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode) || info.st_size < kCopyAheadBytes || info.st_nlink > 1)
    return nullptr;
  OwnFolder history = openHistoryFolder(stateHome, false);
  if (!history.fd) return nullptr;
  Descriptor source = openRegularFile(folder, name, O_RDONLY | O_NOFOLLOW, info);
  if (!source) return nullptr;
  return startCopyAhead(std::move(history.fd), std::move(source), info);
}

HistoryCopy keepCopy(int backupFolder, const std::string& backupName, const std::string& realPath,
                     time_t when, const std::string& stateHome, CopyAhead* ahead) {
  HeldSignals held;
  return keepCopyHeld(backupFolder, backupName, realPath, when, stateHome, ahead);
}

HistoryListing listCopies(const std::string& stateHome, const std::string& realPath) {
  HistoryListing listing;
  if (stateHome.empty()) return listing;
  OwnFolder folder = openHistoryFolder(stateHome, false);
  if (!folder.fd) {
    if (folder.missing || folder.failure.error == ENOTDIR) return listing;  // no history yet
    listing.failure = folder.failure;
    listing.folder = folder.folder;
    return listing;
  }
  std::vector<CopyName> copies;
  if (!copiesIn(folder.fd.fd, copyStem(realPath, fpathconf(folder.fd.fd, _PC_NAME_MAX)), copies)) {
    listing.failure = failedWithErrno(FailedStep::kRead);
    return listing;
  }
  const std::string history = historyFolderIn(stateHome);
  for (const CopyName& copy : copies) {
    listing.paths.push_back(history + kPathSeparator + copy.name);
    listing.times.push_back(timeOfCopy(copy.time));
  }
  return listing;
}

std::string saveRecordName(const std::string& realPath) {
  if (realPath.empty()) return "";
  // Named as the copies are on a file system of the usual name length, so
  // that every run finds it under the same name.
  return copyStem(realPath, NAME_MAX) + kSaveRecordEnd;
}

std::string copyRecordName(const std::string& copyName) { return copyName + kCopyRecordEnd; }

bool readHistoryRecord(const std::string& stateHome, const std::string& name, std::size_t maxBytes,
                       std::string& text) {
  if (stateHome.empty() || name.empty()) return false;
  OwnFolder history = openHistoryFolder(stateHome, false);
  if (!history.fd) return false;
  struct stat info;
  Descriptor record = openRegularFile(history.fd.fd, name, O_RDONLY | O_NOFOLLOW, info);
  return record && !readSmallStream(record.fd, maxBytes, text);
}

HistoryCopy keepHistoryRecord(const std::string& stateHome, const std::string& name,
                              std::string_view text) {
  if (stateHome.empty()) return failedCopy(kNoStateFolder);
  OwnFolder history = openHistoryFolder(stateHome, true);
  if (!history.fd) return failedCopy(history);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // A record only helps: one that a crash leaves missing, empty or stale is
  // ignored by its reader, so it waits for no disk.
  if (Failure failed = writeWholeFile(history.fd.fd, name, {bytes, text.size()}, kHistoryFileMode,
                                      std::nullopt, Durability::kMayBeLost))
    return failedCopy(failed.step, failed.error);
  return keptCopy(name, false);
}
