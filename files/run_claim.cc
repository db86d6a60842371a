#include "files/run_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "files/descriptor.h"
#include "files/file_identity.h"
#include "files/removed_file.h"

struct FolderClaim {
  FileId folderId = {0, 0};        // the folder, where it could be told
  Descriptor folder;               // a descriptor of the folder of the claim's own
  std::string token;               // what every name of the claim begins with after the prefix
  Descriptor lock;                 // the lock file, locked; none where it could not be made
  std::atomic<unsigned> given{0};  // the names given so far
  std::mutex letting;              // held while the lock file is let go of
  ~FolderClaim();
};

namespace {

constexpr const char* kPrefix = ".tavrin-";
constexpr const char* kLockEnd = ".lock";
constexpr char kMark = '-';  // before the number, and before the name to go back under
constexpr std::size_t kTokenLength = 8;
constexpr int kTokenAttempts = 100;
constexpr int kLockRefusals = 3;  // a sweep that takes a new lock file first is rare
constexpr char kTokenCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isTokenCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string freshToken() {
  uint8_t random[kTokenLength] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the random source a counter mixed with the process id still
    // gives distinct tokens; O_EXCL refuses any whose lock file is there.
    static std::atomic<unsigned> counter{0};
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u;
    for (uint8_t& byte : random)
      byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  }
  std::string token;
  for (uint8_t byte : random) token += kTokenCharacters[byte % (sizeof kTokenCharacters - 1)];
  return token;
}

std::string lockName(const std::string& token) { return kPrefix + token + kLockEnd; }

// A write lock on the whole file, taken at once or not at all: kLockBusy,
// with errno, where it is not.
Failure lockWhole(int fd) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0 ? Failure{} : failedWithErrno(FailedStep::kLockBusy);
}

// Whether `name` in `folder` still names the file open at `fd`.
bool stillNamed(int folder, const std::string& name, int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Makes and locks the claim's lock file under a fresh token. A sweep may
// take the lock of a new lock file before its maker does, as of one that no
// run holds, and remove it: the maker then finds the lock refused or the
// name gone, and tries another token a few times. Where the folder keeps
// no locks the lock file goes again, and the names have none.
void makeLockFile(FolderClaim& claim) {
  for (int attempt = 0, refused = 0; attempt < kTokenAttempts; ++attempt) {
    claim.token = freshToken();
    const std::string name = lockName(claim.token);
    Descriptor fd(openat(claim.folder.fd, name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return;
    if (Failure locked = lockWhole(fd.fd)) {
      // No name of the token is made yet: its lock file goes, whoever holds it.
      const bool taken =
          (locked.error == EAGAIN || locked.error == EACCES) && ++refused < kLockRefusals;
      if (stillNamed(claim.folder.fd, name, fd.fd)) unlinkat(claim.folder.fd, name.c_str(), 0);
      if (taken) continue;
      return;
    }
    if (!stillNamed(claim.folder.fd, name, fd.fd)) continue;
    claim.lock = std::move(fd);
    return;
  }
}

// The run's, while it holds one.
RunClaims* runsClaims = nullptr;

// Files the sweep takes: the user's own regular files and symbolic links.
bool ownLeftFile(int folder, const std::string& name) {
  struct stat info;
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_uid == geteuid() && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

// Sorts `name` into what it tells of its token, where it is a name of the
// claims' pattern.
void sortLeftName(const std::string& name, LeftNames& left) {
  const std::string_view prefix = kPrefix;
  std::string_view rest(name);
  if (!rest.starts_with(prefix) || rest.size() < prefix.size() + kTokenLength) return;
  rest.remove_prefix(prefix.size());
  const std::string token(rest.substr(0, kTokenLength));
  for (char c : token)
    if (!isTokenCharacter(c)) return;
  rest.remove_prefix(kTokenLength);
  if (rest == kLockEnd) {
    left.tokens[token].lockFile = true;
    return;
  }
  if (rest.empty() || rest[0] != kMark) return;
  rest.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return;
  rest.remove_prefix(digits);
  if (rest.empty()) {
    left.tokens[token].removed.push_back(name);
  } else if (rest[0] == kMark && rest.size() > 1 && rest != "-." && rest != "-..") {
    left.tokens[token].putBack.emplace_back(name, std::string(rest.substr(1)));
  }
  // A name that ends at the mark waits for no one: it stays.
}

// The lock file `name`, opened and locked, where it is a plain one of the
// user's own that no live run holds.
Descriptor deadRunsLock(int folder, const std::string& name) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid())
    return Descriptor();
  Descriptor fd(
      openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_nlink != 1 || info.st_size != 0 || lockWhole(fd.fd) ||
      !stillNamed(folder, name, fd.fd))
    return Descriptor();
  return fd;
}

// Puts `name` back under `to` where nothing is there; kWrite, with EEXIST
// where something is, else with the system's reason.
Failure putBackWhereFree(int folder, const std::string& name, const std::string& to) {
  if (renameat2(folder, name.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return Failure{};
  if (errno != EINVAL && errno != ENOSYS) return failedWithErrno(FailedStep::kWrite);
  struct stat info;
  if (fstatat(folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return Failure(FailedStep::kWrite, EEXIST);
  if (errno == ENOENT && renameat(folder, name.c_str(), folder, to.c_str()) == 0) return Failure{};
  return failedWithErrno(FailedStep::kWrite);
}

// Removes or puts back the names of a token whose run is gone, then its
// lock file, still locked.
void sweepToken(int folder, const std::string& token, const LeftNames::OfToken& left) {
  const std::string lock = lockName(token);
  Descriptor held = deadRunsLock(folder, lock);
  if (!held) return;
  for (const auto& [name, to] : left.putBack)
    if (ownLeftFile(folder, name) && putBackWhereFree(folder, name, to).error == EEXIST)
      removeFile(folder, name);
  for (const std::string& name : left.removed)
    if (ownLeftFile(folder, name)) removeFile(folder, name);
  unlinkat(folder, lock.c_str(), 0);
}

}  // namespace

FolderClaim::~FolderClaim() {
  if (!lock) return;
  const int error = errno;
  const std::string name = lockName(token);
  const bool named = stillNamed(folder.fd, name, lock.fd);
  // Closed before its name goes, so that the file goes with its name, not
  // at a later close. Every name of the claim is gone already: a sweep
  // that takes the lock meanwhile finds nothing of it to take.
  lock = Descriptor();
  if (named) unlinkat(folder.fd, name.c_str(), 0);
  errno = error;
}

RunClaims::RunClaims() { runsClaims = this; }

// What it keeps goes with it, where no name holds it still.
RunClaims::~RunClaims() {
  if (runsClaims == this) runsClaims = nullptr;
}

std::shared_ptr<FolderClaim> claimFolder(int folder) {
  const int error = errno;
  struct stat info;
  const bool known = fstat(folder, &info) == 0;
  const FileId id{known ? info.st_dev : 0, known ? info.st_ino : 0};
  std::unique_lock<std::mutex> guard;
  if (RunClaims* all = runsClaims) {
    guard = std::unique_lock<std::mutex>(all->mutex);
    std::erase_if(all->held,
                  [](const std::weak_ptr<FolderClaim>& held) { return held.expired(); });
    for (const std::weak_ptr<FolderClaim>& held : all->held) {
      std::shared_ptr<FolderClaim> claim = held.lock();
      if (known && claim && claim->folderId == id) return claim;
    }
  }
  auto claim = std::make_shared<FolderClaim>();
  claim->folderId = id;
  claim->folder = Descriptor(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (claim->folder) makeLockFile(*claim);
  if (claim->token.empty()) claim->token = freshToken();
  if (RunClaims* all = runsClaims) {
    if (known) all->held.push_back(claim);
    if (all->keeping > 0) all->kept.push_back(claim);
  }
  errno = error;
  return claim;
}

bool letGoOfLockFile(FolderClaim& claim) {
  std::lock_guard<std::mutex> guard(claim.letting);
  if (!claim.lock) return false;
  const int error = errno;
  // The name goes before the lock: a sweep that takes the lock then finds
  // it is no longer the lock file, and leaves the claim's names alone.
  const std::string name = lockName(claim.token);
  if (stillNamed(claim.folder.fd, name, claim.lock.fd)) unlinkat(claim.folder.fd, name.c_str(), 0);
  claim.lock = Descriptor();
  errno = error;
  return true;
}

KeptClaims::KeptClaims() : run(runsClaims) {
  if (!run) return;
  std::lock_guard<std::mutex> guard(run->mutex);
  ++run->keeping;
}

KeptClaims::~KeptClaims() {
  // Where the run's claims ended first, they let go of what they kept then.
  if (!run || run != runsClaims) return;
  std::vector<std::shared_ptr<FolderClaim>> going;
  {
    std::lock_guard<std::mutex> guard(run->mutex);
    if (run->keeping > 0 && --run->keeping == 0) going.swap(run->kept);
  }
  // Let go of outside the lock: a claim's going removes its lock file.
}

std::string claimedName(FolderClaim& claim, const std::string& putBackAs) {
  std::string name = kPrefix + claim.token + kMark + std::to_string(++claim.given);
  if (putBackAs.empty()) return name;
  name += kMark;
  const long longest = claim.folder ? fpathconf(claim.folder.fd, _PC_NAME_MAX) : -1;
  const std::size_t room = static_cast<std::size_t>(longest < 0 ? NAME_MAX : longest);
  return name.size() + putBackAs.size() <= room ? name + putBackAs : name;
}

void sweepLeftNames(int folder) {
  const int error = errno;
  Descriptor listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* entries = listed ? fdopendir(listed.fd) : nullptr;
  if (!entries) {
    errno = error;
    return;
  }
  releaseDescriptor(listed);  // the listing owns it now
  LeftNames left;
  while (dirent* entry = readdir(entries)) noteLeftName(entry->d_name, left);
  closedir(entries);
  sweepNotedNames(folder, left);
  errno = error;
}

void noteLeftName(const char* name, LeftNames& left) {
  // Most folders hold none of the pattern: only those that do are looked at further.
  if (std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0) sortLeftName(name, left);
}

void sweepNotedNames(int folder, const LeftNames& left) {
  const int error = errno;
  for (const auto& [token, names] : left.tokens)
    if (names.lockFile) sweepToken(folder, token, names);
  errno = error;
}
