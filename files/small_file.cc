#include "files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/descriptor.h"
#include "files/path_names.h"
#include "files/regular_file.h"
#include "files/temporary_file.h"

namespace {

constexpr const char* kNotRegular = "not a regular file";

Failure notRegular() { return Failure{FailedStep::kNotRegular, 0, kNotRegular}; }

// Why a regular file could not be opened (`failed`) as `info` tells it: the
// system's reason where nothing, or a folder, stood there; else it is no
// regular file.
Failure openFailure(const Failure& failed, const struct stat& info) {
  if (info.st_mode == 0 || S_ISDIR(info.st_mode)) return failed;
  return notRegular();
}

// The failure of a step on the file at `path`, named for it.
Failure onPath(Failure failed, const std::string& path) {
  if (failed) failed.subject = path;
  return failed;
}

// What the file written under `name` in `folder` takes from what stands
// there: a regular file gives its permission bits, owner and group; a
// symbolic link, which is replaced, or no file at all leaves `mode` as the
// caller set it. Anything else (a folder, a device, a FIFO, a socket) is
// refused.
Failure lookFor(int folder, const std::string& name, std::optional<mode_t>& mode,
                std::optional<FileOwner>& owner) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Failure{} : failedWithErrno(FailedStep::kOpen);
  if (S_ISLNK(info.st_mode)) return Failure{};
  if (!S_ISREG(info.st_mode)) return notRegular();
  mode = info.st_mode & 0777;
  owner = FileOwner{info.st_uid, info.st_gid};
  return Failure{};
}

// Whether the regular file `name` in `folder`, which a write is about to
// replace, passes `test`: read first (the read's failure when it cannot
// be), then weighed (one past the size limit is refused unread), then
// opened for writing, as the file itself would be if it were written in
// place (the system's reason when it cannot be: a file that its owner made
// read-only is not replaced behind her back).
Failure passesReplaceTest(int folder, const std::string& name, const ReplaceTest& test) {
  struct stat info;
  Descriptor file;
  if (Failure failed = openRegularFile(folder, name, O_RDONLY | O_NOFOLLOW, file, info))
    return openFailure(failed, info);
  std::string contents;
  bool tooLarge = static_cast<uint64_t>(info.st_size) > test.maxBytes;
  if (!tooLarge) {
    if (Failure failed = readSmallStream(file.fd, test.maxBytes, contents)) return failed;
  }
  if (tooLarge || !test.replaceable(contents))
    return Failure{FailedStep::kRefused, 0, test.refusal};
  Descriptor writable;
  return openRegularFile(folder, name, O_WRONLY | O_NOFOLLOW, writable, info);
}

Failure writeInFolder(const std::string& path, std::string_view contents,
                      std::optional<mode_t> newMode, const ReplaceTest* test) {
  const auto [folderPath, name] = splitPath(path);
  Descriptor folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failedWithErrno(FailedStep::kOpen);
  std::optional<mode_t> mode = newMode;
  std::optional<FileOwner> owner;
  if (Failure failed = lookFor(folder.fd, name, mode, owner)) return failed;
  if (owner && test) {
    if (Failure failed = passesReplaceTest(folder.fd, name, *test)) return failed;
  }
  auto bytes = reinterpret_cast<const uint8_t*>(contents.data());
  return writeWholeFile(folder.fd, name, {bytes, contents.size()}, mode, owner);
}

Failure writeIn(const std::string& path, std::string_view contents, std::optional<mode_t> newMode,
                const ReplaceTest* test) {
  return onPath(writeInFolder(path, contents, newMode, test), path);
}

}  // namespace

Failure readSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
  struct stat info;
  Descriptor fd;
  if (Failure failed = openRegularFile(AT_FDCWD, path, O_RDONLY, fd, info))
    return onPath(openFailure(failed, info), path);
  return onPath(readSmallStream(fd.fd, maxBytes, contents), path);
}

Failure readSmallStream(int fd, std::size_t maxBytes, std::string& contents) {
  std::string read;
  char block[4096];
  for (;;) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failedWithErrno(FailedStep::kRead);
    if (got == 0) break;
    read.append(block, static_cast<std::size_t>(got));
    if (read.size() > maxBytes) return Failure{FailedStep::kTooLarge, 0, nullptr};
  }
  contents = std::move(read);
  return Failure{};
}

Failure writeSmallFile(const std::string& path, std::string_view contents,
                       std::optional<mode_t> newMode) {
  return writeIn(path, contents, newMode, nullptr);
}

Failure replaceSmallFile(const std::string& path, std::string_view contents,
                         const ReplaceTest& test) {
  return writeIn(path, contents, std::nullopt, &test);
}

std::string smallFileReason(const Failure& failure, std::size_t maxBytes) {
  if (failure.step == FailedStep::kTooLarge) return "larger than " + std::to_string(maxBytes) + " bytes";
  return failureReason(failure);
}
