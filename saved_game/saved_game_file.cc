#include "saved_game/saved_game_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include "files/path_names.h"

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

Failure cannotFollow() { return failedWithErrno(FailedStep::kOpen); }

// The target of the link `name` in `folder`, however long.
Failure readLinkAt(int folder, const std::string& name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t got = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return cannotFollow();
    if (static_cast<std::size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(got));
      return Failure{};
    }
    buffer.resize(buffer.size() * 2);
  }
}

int openFolder(int at, const char* name) {
  return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Where a walk along a path stands.
struct PathWalk {
  Descriptor folder;             // the folder reached
  std::string shown;             // that folder as reached from the path: "" or ending in '/'
  std::deque<std::string> rest;  // the names still to go
  int links = 0;                 // the links followed so far
};

// Follows the link `name` in the walk's folder: the names of its target go
// first, from the root where it is absolute. kOpen, with errno, where it
// cannot be followed.
Failure followLink(PathWalk& walk, const std::string& name) {
  std::string target;
  if (++walk.links > kMaxLinks) return Failure(FailedStep::kOpen, ELOOP);
  if (Failure failed = readLinkAt(walk.folder.fd, name, target)) return failed;
  if (target.empty()) return Failure(FailedStep::kOpen, ENOENT);
  std::deque<std::string> inner = namesOf(target);
  if (inner.empty()) inner.push_back(".");
  walk.rest.insert(walk.rest.begin(), inner.begin(), inner.end());
  if (target[0] == '/') {
    walk.folder = Descriptor(openFolder(AT_FDCWD, "/"));
    walk.shown = "/";
  }
  return Failure{};
}

// The walk ends at `name` in the folder it reached.
void endWalk(PathWalk& walk, std::string name, SavedGameFile& file) {
  file.folder = std::move(walk.folder);
  file.name = std::move(name);
  file.folderShown = std::move(walk.shown);
}

}  // namespace

Failure locateSavedGame(const std::string& path, SavedGameFile& file) {
  file.path = path;
  file.exists = false;
  if (path.empty()) return Failure(FailedStep::kOpen, ENOENT);
  bool fromRoot = path[0] == '/';
  PathWalk walk{Descriptor(openFolder(AT_FDCWD, fromRoot ? "/" : ".")), fromRoot ? "/" : "",
                namesOf(path)};
  if (walk.rest.empty()) walk.rest.push_back(".");  // the root itself
  while (walk.folder) {
    std::string name = std::move(walk.rest.front());
    walk.rest.pop_front();
    struct stat info;
    if (fstatat(walk.folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !walk.rest.empty()) return cannotFollow();
      endWalk(walk, std::move(name), file);
      return Failure{};
    }
    if (S_ISLNK(info.st_mode)) {
      if (Failure failed = followLink(walk, name)) return failed;
      continue;
    }
    if (walk.rest.empty()) {
      endWalk(walk, std::move(name), file);
      file.exists = true;
      file.type = info.st_mode & S_IFMT;
      file.identity = identityOf(info);
      return Failure{};
    }
    if (!S_ISDIR(info.st_mode)) return Failure(FailedStep::kOpen, ENOTDIR);
    walk.folder = Descriptor(openFolder(walk.folder.fd, name.c_str()));
    walk.shown += name + "/";
  }
  return cannotFollow();
}

Failure checkSavedGame(const SavedGameFile& file) {
  const Failure changed(FailedStep::kChanged, 0);
  SavedGameFile now;
  if (locateSavedGame(file.path, now) || !now.exists) return changed;
  if (now.type != S_IFREG) return Failure(FailedStep::kNotRegular, 0);
  if (!sameIdentity(now.identity, file.identity)) return changed;
  // The path may lead to the file by a new way while its own name in the
  // held folder now stands for something else: the save works on that name.
  struct stat held;
  if (fstatat(file.folder.fd, file.name.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(held.st_mode) || !sameIdentity(identityOf(held), file.identity))
    return changed;
  return Failure{};
}

std::string savedGameRealPath(const SavedGameFile& saved) {
  std::string path;
  return realPathOf(saved.folder.fd, saved.name, path) ? path : "";
}
