#include "history/save_history.h"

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
#include <optional>
#include <string_view>

#include "files/descriptor.h"
#include "files/regular_file.h"
#include "files/removed_file.h"
#include "files/run_claim.h"
#include "files/small_file.h"
#include "files/state_folder.h"
#include "files/temporary_file.h"
#include "history/private_copy.h"
#include "process/held_signals.h"
#include "records/party_place.h"

namespace {

constexpr char kPathSeparator = '/';
constexpr char kSeparatorInNames = '%';
constexpr const char* kHistoryFolderName = "backups";
constexpr std::size_t kTimeTextLength = 16;  // YYYYMMDDTHHMMSSZ
constexpr time_t kFirstStamp = -62167219200;  // 0000-01-01 00:00:00 UTC
constexpr time_t kLastStamp = 253402300799;   // 9999-12-31 23:59:59 UTC
constexpr unsigned long kNameAttempts = 1000;
constexpr const char* kLongestNumber = ".999999999";  // the room a name keeps after the time
constexpr char kSequenceMark = '-';  // before a copy's place in the order of the saves
constexpr unsigned long kLastSequence = 999999999;  // fits the room: '-' and nine digits
constexpr std::size_t kTailLength = 120;  // of the real path, in a name that holds its hash
constexpr const char* kSaveRecordEnd = "last-save";
constexpr const char* kCopyRecordEnd = ".party";

const char* const kUnknownPath = "the saved game's real path cannot be known";
const char* const kNoStateFolder = "neither XDG_STATE_HOME nor HOME is set";
const char* const kBackupNotRegular = "the backup is not a regular file";
const char* const kFolderTakesNoRemovals = "is append-only or immutable";

// Whether the folder open at `history` is still the one at `path`.
bool stillAtPath(int history, const std::string& path) {
  struct stat held, found;
  return fstat(history, &held) == 0 && stat(path.c_str(), &found) == 0 &&
         held.st_dev == found.st_dev && held.st_ino == found.st_ino;
}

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

// A copy's place in the history of its saved game. A copy of this version
// has its place in the order of the saves after its time; one named by an
// earlier version has a number after its time where it was not the first
// of its second, and ranks below every copy of this version.
struct CopyName {
  std::string name;
  std::string time;              // as the clock read when its save was made
  unsigned long number = 0;      // of an earlier version's copy; none is 0
  unsigned long sequence = 0;    // of this version's copy; 0 for an earlier version's
  nlink_t links = 1;             // the names of its file when it was listed
};

// Whether `copy` comes after `other` in the order of the saves.
bool isLater(const CopyName& copy, const CopyName& other) {
  if (copy.sequence != other.sequence) return copy.sequence > other.sequence;
  return copy.time != other.time ? copy.time > other.time : copy.number > other.number;
}

// The digits of `text`, a number from 1 on without a leading 0; false for
// anything else.
bool readCount(std::string_view text, unsigned long& count) {
  if (text.empty() || text.size() > std::strlen(kLongestNumber) - 1 || text[0] == '0') return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  count = std::stoul(std::string(text));
  return true;
}

// Whether `name` is a copy of the saved game whose names begin with `stem`.
bool parseCopyName(const std::string& name, const std::string& stem, CopyName& copy) {
  if (name.compare(0, stem.size(), stem) != 0) return false;
  std::string_view rest = std::string_view(name).substr(stem.size());
  if (rest.size() < kTimeTextLength || !isTimeText(rest.substr(0, kTimeTextLength))) return false;
  std::string_view after = rest.substr(kTimeTextLength);
  copy = CopyName{};
  if (!after.empty()) {
    unsigned long& count = after[0] == kSequenceMark ? copy.sequence : copy.number;
    if ((after[0] != kSequenceMark && after[0] != '.') || !readCount(after.substr(1), count))
      return false;
  }
  copy.name = name;
  copy.time = rest.substr(0, kTimeTextLength);
  return true;
}

// The record of the copy `name` in the open folder, when one reads back
// whole.
std::optional<PartyPlace> recordOfCopy(int history, const std::string& name) {
  struct stat info;
  Descriptor record;
  std::string text;
  PartyPlace place;
  if (openRegularFile(history, copyRecordName(name), O_RDONLY | O_NOFOLLOW, record, info) ||
      readSmallStream(record.fd, kMaxPartyPlaceBytes, text) ||
      !readPartyPlace(text, place))
    return std::nullopt;
  return place;
}

// The copies of the saved game at `realPath` in the open folder, whose
// names begin with `stem`, newest first in the order of the saves. A name
// that holds the path's hash may stand for another path of the same hash
// and tail: a copy whose record names another path is that one's. Also
// the last place in the order that any name of the stem has taken, a
// record's too, so that none is taken twice. With `left`, the names that
// killed runs may have left there are noted too.
struct CopiesOfGame {
  std::vector<CopyName> copies;
  unsigned long lastSequence = 0;
};

Failure copiesIn(int history, const std::string& stem, const std::string& realPath,
                 CopiesOfGame& found, LeftNames* left = nullptr) {
  Descriptor listed(dup(history));
  if (!listed) return failedWithErrno(FailedStep::kRead);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(listed.fd), closedir);
  if (!entries) return failedWithErrno(FailedStep::kRead);
  releaseDescriptor(listed);  // the listing owns it now
  rewinddir(entries.get());
  errno = 0;
  const std::string recordEnd = kCopyRecordEnd;
  while (dirent* entry = readdir(entries.get())) {
    std::string name = entry->d_name;
    const bool isRecord = name.size() > recordEnd.size() &&
                          name.compare(name.size() - recordEnd.size(), recordEnd.size(), recordEnd) == 0;
    if (isRecord) name.resize(name.size() - recordEnd.size());
    CopyName copy;
    struct stat info;
    if (left) noteLeftName(entry->d_name, *left);
    if (parseCopyName(name, stem, copy)) {
      found.lastSequence = std::max(found.lastSequence, copy.sequence);
      if (!isRecord && fstatat(history, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode)) {
        copy.links = info.st_nlink;
        found.copies.push_back(copy);
      }
    }
    errno = 0;
  }
  if (errno != 0) return failedWithErrno(FailedStep::kRead);
  std::vector<CopyName>& copies = found.copies;
  copies.erase(std::remove_if(copies.begin(), copies.end(),
                              [&](const CopyName& copy) {
                                std::optional<PartyPlace> place = recordOfCopy(history, copy.name);
                                return place && place->realPath != realPath;
                              }),
               copies.end());
  std::sort(copies.begin(), copies.end(), isLater);
  return Failure{};
}

// The names a new copy may take: its time and its place in the order of
// the saves, from `first` on.
struct NewCopyNames {
  std::string base;          // up to the mark before the place
  unsigned long first = 1;
  bool clockBehind = false;  // the clock reads earlier than the newest copy's time
};

// Takes the first free one of `names` with `take`, which fails with EEXIST
// on a name that is not free. kWrite, with errno, for any other failure.
template <typename Take>
Failure takeFreeName(const NewCopyNames& names, Take take, std::string& taken) {
  Failure failed(FailedStep::kWrite, EEXIST);
  for (unsigned long number = names.first; number < names.first + kNameAttempts; ++number) {
    if (number > kLastSequence) return Failure(FailedStep::kWrite, EOVERFLOW);
    std::string name = names.base + std::to_string(number);
    failed = take(name);
    if (!failed) {
      taken = name;
      return failed;
    }
    if (failed.error != EEXIST) return failed;
  }
  return failed;
}

// Renames the completed file onto `to` only where that name is free.
Failure moveOntoFreeName(TemporaryFile& file, const std::string& to) {
  if (renameat2(file.folder, file.name.c_str(), file.folder, to.c_str(), RENAME_NOREPLACE) == 0) {
    file.name.clear();
    return Failure{};
  }
  if (errno != EINVAL && errno != ENOSYS) return failedWithErrno(FailedStep::kWrite);
  // No such rename on this file system: a link takes a name only if free,
  // and the temporary name goes with the file.
  if (linkat(file.folder, file.name.c_str(), file.folder, to.c_str(), 0) == 0) return Failure{};
  return failedWithErrno(FailedStep::kWrite);
}

// The file open at `source` put in the history under a free name, as a
// file of its own, where the history folder is still the one at
// `historyPath` (else kRefused, kHistoryFolderMoved its cause). The source
// is the file the save itself left at the backup's name, held open since:
// whether the save linked the old file to that name or, rewriting in place,
// synced a full copy of it there first, it holds the file as it was before
// the save, whatever has been put under that name since.
Failure placeCopy(int source, int history, const std::string& historyPath,
                  const NewCopyNames& names, CopyAhead* ahead, std::string& taken) {
  struct stat info;
  if (fstat(source, &info) != 0 || lseek(source, 0, SEEK_SET) < 0)
    return failedWithErrno(FailedStep::kRead);
  TemporaryFile copy;
  TemporaryFile* made = ahead ? takeCopyAhead(*ahead, history, info) : nullptr;
  if (!made) {
    if (Failure failed = writePrivateCopy(source, history, copy)) return failed;
    made = &copy;
  }
  if (!stillAtPath(history, historyPath))
    return Failure(FailedStep::kRefused, 0, kHistoryFolderMoved);
  return takeFreeName(names, [&](const std::string& name) {
    return moveOntoFreeName(*made, name);
  }, taken);
}

// Whether the file open at `source` holds what the newest of `copies`
// holds, byte for byte.
bool holdsNewestCopy(int source, int history, const std::vector<CopyName>& copies) {
  if (copies.empty()) return false;
  struct stat info;
  Descriptor newest;
  return !openRegularFile(history, copies.front().name, O_RDONLY | O_NOFOLLOW, newest, info) &&
         sameContents(source, newest.fd);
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
// newest copy of each of the kKeptDays latest days that hold copies, other
// than the newest copy's day. The days are those the copies list, so a copy
// dated far off takes the place of one day only.
std::vector<bool> copiesThatStay(const std::vector<CopyName>& copies) {
  std::vector<bool> stays(copies.size(), false);
  if (copies.empty()) return stays;
  const long newestDay = dayNumber(copies.front().time);
  std::vector<std::pair<long, std::size_t>> days;  // each day, and its newest copy
  for (std::size_t i = 0; i < copies.size(); ++i) {
    stays[i] = i < kKeptCopies;
    const long day = dayNumber(copies[i].time);
    auto seen = [&](const std::pair<long, std::size_t>& d) { return d.first == day; };
    if (day != newestDay && std::none_of(days.begin(), days.end(), seen)) days.push_back({day, i});
  }
  std::sort(days.rbegin(), days.rend());
  for (std::size_t d = 0; d < days.size() && d < kKeptDays; ++d) stays[days[d].second] = true;
  return stays;
}

// Thins `copies` (a saved game's, newest first in the order of the saves):
// those that do not stay go, never `kept`, the one just made. Of those that
// stay, copies that earlier versions of the program made as second links
// of a backup would change with it: each is replaced by a file of its own
// (one that cannot be stays as it was).
void thinCopies(int history, const std::vector<CopyName>& copies, const std::string& kept) {
  const std::vector<bool> stays = copiesThatStay(copies);
  bool replaced = false;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const CopyName& copy = copies[i];
    if (!stays[i] && copy.name != kept) {
      removeFile(history, copy.name);
      unlinkat(history, copyRecordName(copy.name).c_str(), 0);
      continue;
    }
    if (copy.links <= 1) continue;  // as the listing found it: a file of its own
    struct stat info;
    Descriptor source;
    if (openRegularFile(history, copy.name, O_RDONLY | O_NOFOLLOW, source, info) ||
        info.st_nlink <= 1)
      continue;
    TemporaryFile apart;
    if (!writePrivateCopy(source.fd, history, apart) && !moveTemporaryFile(apart, copy.name))
      replaced = true;
  }
  if (replaced) syncFolder(history);
}

// The same for the saved game's copies as the folder lists them now.
void thinListedCopies(int history, const std::string& stem, const std::string& realPath,
                      const std::string& kept) {
  CopiesOfGame found;
  if (!copiesIn(history, stem, realPath, found)) thinCopies(history, found.copies, kept);
}

// The names for a copy made at `time`, after every place in the order of
// the saves that a name has taken.
NewCopyNames newCopyNames(const CopiesOfGame& found, const std::string& stem,
                          const std::string& time) {
  NewCopyNames names{stem + time + kSequenceMark, found.lastSequence + 1, false};
  names.clockBehind = !found.copies.empty() && time < found.copies.front().time;
  return names;
}

// Whether the newest of `copies` holds what `content` says, by its record
// and its size.
bool newestHolds(int history, const std::vector<CopyName>& copies, const FileContent& content) {
  if (copies.empty()) return false;
  std::optional<PartyPlace> place = recordOfCopy(history, copies.front().name);
  struct stat info;
  return place && place->content && *place->content == content.hash &&
         place->identity.size == content.size &&
         fstatat(history, copies.front().name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_size == content.size;
}

// The history folder below `stateHome`, checked on the way down.
OwnFolder openHistoryFolder(const std::string& stateHome, bool make) {
  OwnFolder folder = openOwnFolder(stateHome, {kStateFolderName, kHistoryFolderName}, make);
  if (!folder.fd || !folderTakesNoRemovals(folder.fd.fd)) return folder;
  OwnFolder refused;
  refused.failure =
      Failure{FailedStep::kRefused, 0, kFolderTakesNoRemovals, historyFolderIn(stateHome)};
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
  return failed;
}

HistoryCopy keptCopy(const std::string& name, bool clockBehind) {
  HistoryCopy kept;
  kept.name = name;
  kept.clockBehind = clockBehind;
  return kept;
}

HistoryCopy keepCopyIn(int history, const std::string& historyPath, int source,
                       const std::string& realPath, time_t when, const CopyPlacing& placing,
                       CopyAhead* ahead, const std::optional<FileContent>& asLoaded) {
  const long longest = fpathconf(history, _PC_NAME_MAX);
  const std::string stem = copyStem(realPath, longest);
  CopiesOfGame found;
  // What killed runs left in the folder goes too, found by the same listing.
  LeftNames left;
  if (Failure failed = copiesIn(history, stem, realPath, found, &left))
    return failedCopy(FailedStep::kRead, failed.error);
  sweepNotedNames(history, left);
  // A file to keep that the newest copy holds already is kept: told by the
  // hash of the file as loaded where that is known, else, where the caller
  // asks, byte for byte.
  if ((asLoaded && newestHolds(history, found.copies, *asLoaded)) ||
      (!asLoaded && placing.newestCounts && holdsNewestCopy(source, history, found.copies))) {
    HistoryCopy same = keptCopy(found.copies.front().name, false);
    same.sameAsNewest = true;
    return same;
  }
  const NewCopyNames names = newCopyNames(found, stem, copyTimeText(when));
  const std::size_t longestName = names.base.size() + std::strlen(kLongestNumber) - 1;
  if (longest >= 0 && longestName > static_cast<std::size_t>(longest))
    return failedCopy(FailedStep::kOpen, ENAMETOOLONG);
  std::string taken;
  if (Failure failed = placeCopy(source, history, historyPath, names, ahead, taken))
    return failed.cause ? failedCopy(failed.cause) : failedCopy(FailedStep::kWrite, failed.error);
  syncFolder(history);
  // The copy just made is the newest: the listing made before it, with it
  // in front, is what the thinning goes by.
  CopyName made;
  if (!placing.thinLater && parseCopyName(taken, stem, made)) {
    found.copies.insert(found.copies.begin(), made);
    thinCopies(history, found.copies, taken);
  }
  return keptCopy(taken, names.clockBehind);
}

HistoryCopy keepCopyHeld(int source, const std::string& realPath, time_t when,
                         const std::string& stateHome, const CopyPlacing& placing,
                         CopyAhead* ahead, const std::optional<FileContent>& asLoaded) {
  struct stat info;
  if (fstat(source, &info) != 0) return failedCopy(FailedStep::kOpen, errno);
  if (!S_ISREG(info.st_mode)) return failedCopy(kBackupNotRegular);
  if (stateHome.empty()) return failedCopy(kNoStateFolder);
  if (realPath.empty()) return failedCopy(kUnknownPath);
  const std::string historyPath = historyFolderIn(stateHome);
  if (placing.history >= 0)
    return keepCopyIn(placing.history, historyPath, source, realPath, when, placing, ahead,
                      asLoaded);
  OwnFolder history = openHistoryFolder(stateHome, true);
  if (!history.fd) return failedCopy(history);
  return keepCopyIn(history.fd.fd, historyPath, source, realPath, when, placing, ahead, asLoaded);
}

// The backup `backupName` in `backupFolder`, opened to be kept; none, with
// the copy's outcome in `kept`, where there is none to open.
Descriptor openBackupToKeep(int backupFolder, const std::string& backupName, HistoryCopy& kept) {
  struct stat backup;
  if (fstatat(backupFolder, backupName.c_str(), &backup, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      kept.noBackup = true;
    else
      kept = failedCopy(FailedStep::kOpen, errno);
    return Descriptor();
  }
  if (!S_ISREG(backup.st_mode)) {
    kept = failedCopy(kBackupNotRegular);
    return Descriptor();
  }
  Descriptor source;
  if (Failure failed = openRegularFile(backupFolder, backupName, O_RDONLY | O_NOFOLLOW, source,
                                       backup))
    kept = failedCopy(FailedStep::kWrite, failed.error);
  return source;
}

}  // namespace

const char* const kHistoryFolderMoved = "the folder was moved while the copy was made";

std::string historyFolderIn(const std::string& stateHome) {
  return stateHome + kPathSeparator + kStateFolderName + kPathSeparator + kHistoryFolderName;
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

Failure startHistoryCopyAhead(int folder, const std::string& name, int history,
                              CopyAheadHandle& ahead) {
  ahead = nullptr;
  struct stat info;
  if (history < 0) return Failure{};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return failedWithErrno(FailedStep::kOpen);
  if (!S_ISREG(info.st_mode) || info.st_size < kCopyAheadBytes || info.st_nlink > 1)
    return Failure{};
  Descriptor held(fcntl(history, F_DUPFD_CLOEXEC, 0));
  if (!held) return failedWithErrno(FailedStep::kOpen);
  Descriptor source;
  if (Failure failed = openRegularFile(folder, name, O_RDONLY | O_NOFOLLOW, source, info))
    return failed;
  return startCopyAhead(std::move(held), std::move(source), info, ahead);
}

Descriptor openHistoryFolderAsItIs(const std::string& stateHome) {
  if (stateHome.empty()) return Descriptor();
  return std::move(openHistoryFolder(stateHome, false).fd);
}

HistoryCopy keepCopy(int backupFolder, const std::string& backupName, const std::string& realPath,
                     time_t when, const std::string& stateHome, CopyAhead* ahead,
                     const std::optional<FileContent>& asLoaded) {
  HeldSignals held;
  HistoryCopy kept;
  Descriptor source = openBackupToKeep(backupFolder, backupName, kept);
  if (!source) return kept;
  return keepCopyHeld(source.fd, realPath, when, stateHome, CopyPlacing{}, ahead, asLoaded);
}

HistoryCopy keepCopyOf(int source, const std::string& realPath, time_t when,
                       const std::string& stateHome, const CopyPlacing& placing, CopyAhead* ahead,
                       const std::optional<FileContent>& asLoaded) {
  HeldSignals held;
  return keepCopyHeld(source, realPath, when, stateHome, placing, ahead, asLoaded);
}

void finishKeptCopy(const std::string& stateHome, const std::string& realPath,
                    const HistoryCopy& kept, bool done) {
  if (!kept.kept() || stateHome.empty()) return;
  HeldSignals held;
  OwnFolder history = openHistoryFolder(stateHome, false);
  if (!history.fd) return;
  const std::string stem = copyStem(realPath, fpathconf(history.fd.fd, _PC_NAME_MAX));
  if (done) {
    thinListedCopies(history.fd.fd, stem, realPath, kept.name);
  } else if (!kept.sameAsNewest) {
    removeFile(history.fd.fd, kept.name);
    unlinkat(history.fd.fd, copyRecordName(kept.name).c_str(), 0);
    syncFolder(history.fd.fd);
  }
}

bool newestCopyHolds(int history, const std::string& realPath, const FileContent& content) {
  if (history < 0 || realPath.empty()) return false;
  CopiesOfGame found;
  return !copiesIn(history, copyStem(realPath, fpathconf(history, _PC_NAME_MAX)), realPath,
                   found) &&
         newestHolds(history, found.copies, content);
}

HistoryListing listCopies(const std::string& stateHome, const std::string& realPath) {
  HistoryListing listing;
  if (stateHome.empty()) return listing;
  OwnFolder folder = openHistoryFolder(stateHome, false);
  if (!folder.fd) {
    const FailedStep step = folder.failure.step;
    if (step == FailedStep::kMissing || folder.failure.error == ENOTDIR)
      return listing;  // no history yet
    listing.failure = folder.failure;
    return listing;
  }
  CopiesOfGame found;
  const int fd = folder.fd.fd;
  if (Failure failed = copiesIn(fd, copyStem(realPath, fpathconf(fd, _PC_NAME_MAX)), realPath,
                                found)) {
    listing.failure = failed;
    return listing;
  }
  const std::string history = historyFolderIn(stateHome);
  for (const CopyName& copy : found.copies) {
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

Failure readHistoryRecord(const std::string& stateHome, const std::string& name,
                          std::size_t maxBytes, std::string& text) {
  if (stateHome.empty()) return Failure(FailedStep::kRefused, 0, kNoStateFolder);
  if (name.empty()) return Failure(FailedStep::kRefused, 0, kUnknownPath);
  OwnFolder history = openHistoryFolder(stateHome, false);
  if (!history.fd) return history.failure;
  struct stat info;
  Descriptor record;
  if (Failure failed = openRegularFile(history.fd.fd, name, O_RDONLY | O_NOFOLLOW, record, info))
    return failed;
  return readSmallStream(record.fd, maxBytes, text);
}

HistoryCopy keepHistoryRecords(const std::string& stateHome,
                               const std::vector<HistoryRecord>& records) {
  if (stateHome.empty()) return failedCopy(kNoStateFolder);
  OwnFolder history = openHistoryFolder(stateHome, true);
  if (!history.fd) return failedCopy(history);
  HistoryCopy kept;
  for (const HistoryRecord& record : records) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.text.data());
    // A record only helps: one that a crash leaves missing, empty or stale
    // is ignored by its reader, so it waits for no disk.
    if (Failure failed = writeWholeFile(history.fd.fd, record.name, {bytes, record.text.size()},
                                        kHistoryFileMode, std::nullopt, Durability::kMayBeLost))
      return failedCopy(failed.step, failed.error);
    kept = keptCopy(record.name, false);
  }
  return kept;
}
