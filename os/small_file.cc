#include "os/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "os/descriptor.h"
#include "os/path_names.h"
#include "os/regular_file.h"
#include "os/temporary_file.h"

namespace {

constexpr const char* kNotRegular = "not a regular file";

bool failWith(int error, std::string& why) {
  why = std::strerror(error);
  return false;
}

// What the file written under `name` in `folder` takes from what stands
// there: a regular file gives its permission bits, owner and group; a
// symbolic link, which is replaced, or no file at all leaves `mode` as the
// caller set it. Anything else (a folder, a device, a FIFO, a socket) is
// refused.
bool lookFor(int folder, const std::string& name, std::optional<mode_t>& mode,
             std::optional<FileOwner>& owner,
             std::string& why) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || failWith(errno, why);
  if (S_ISLNK(info.st_mode)) return true;
  if (!S_ISREG(info.st_mode)) {
    why = kNotRegular;
    return false;
  }
  mode = info.st_mode & 0777;
  owner = FileOwner{info.st_uid, info.st_gid};
  return true;
}

// Whether the regular file `name` in `folder`, which a write is about to
// replace, passes `test`: read first (the read's reason when it cannot be),
// then weighed (one past the size limit is refused unread), then opened for
// writing, as the file itself would be if it were written in place (the
// system's reason when it cannot be: a file that its owner made read-only
// is not replaced behind her back).
bool passesReplaceTest(int folder, const std::string& name, const ReplaceTest& test,
                       std::string& why) {
  struct stat info;
  Descriptor file = openRegularFile(folder, name, O_RDONLY | O_NOFOLLOW, info);
  if (!file) {
    if (info.st_mode == 0 || S_ISDIR(info.st_mode)) return failWith(errno, why);
    why = kNotRegular;
    return false;
  }
  std::string contents;
  bool tooLarge = static_cast<uint64_t>(info.st_size) > test.maxBytes;
  if (!tooLarge && !readSmallStream(file.fd, test.maxBytes, contents, why)) return false;
  if (tooLarge || !test.replaceable(contents)) {
    why = test.refusal;
    return false;
  }
  Descriptor writable = openRegularFile(folder, name, O_WRONLY | O_NOFOLLOW, info);
  return writable || failWith(errno, why);
}

bool writeIn(const std::string& path, std::string_view contents, std::optional<mode_t> newMode,
             const ReplaceTest* test, std::string& why) {
  const auto [folderPath, name] = splitPath(path);
  Descriptor folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failWith(errno, why);
  std::optional<mode_t> mode = newMode;
  std::optional<FileOwner> owner;
  if (!lookFor(folder.fd, name, mode, owner, why)) return false;
  if (owner && test && !passesReplaceTest(folder.fd, name, *test, why)) return false;
  auto bytes = reinterpret_cast<const uint8_t*>(contents.data());
  return writeWholeFile(folder.fd, name, {bytes, contents.size()}, mode, owner) ||
         failWith(errno, why);
}

}  // namespace

bool readSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents,
                   std::string& why) {
  struct stat info;
  Descriptor fd = openRegularFile(AT_FDCWD, path, O_RDONLY, info);
  if (fd) return readSmallStream(fd.fd, maxBytes, contents, why);
  if (info.st_mode == 0 || S_ISDIR(info.st_mode)) return failWith(errno, why);
  why = kNotRegular;
  return false;
}

bool readSmallStream(int fd, std::size_t maxBytes, std::string& contents, std::string& why) {
  std::string read;
  char block[4096];
  for (;;) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failWith(errno, why);
    if (got == 0) break;
    read.append(block, static_cast<std::size_t>(got));
    if (read.size() > maxBytes) {
      why = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  contents = std::move(read);
  return true;
}

bool writeSmallFile(const std::string& path, std::string_view contents, std::string& why,
                    std::optional<mode_t> newMode) {
  return writeIn(path, contents, newMode, nullptr, why);
}

bool replaceSmallFile(const std::string& path, std::string_view contents, const ReplaceTest& test,
                      std::string& why) {
  return writeIn(path, contents, std::nullopt, &test, why);
}
