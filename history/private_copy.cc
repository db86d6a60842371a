/*
 * Fills a new history file from an open source, and compares two open files byte for byte. A copy
 * tries a clone first, then copy_file_range, then read and write through a buffer.
 * writePrivateCopy does this between creating the temporary file and completing it, and stops at
 * the first failure.
 */
#include "history/private_copy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/small_file.h"
#include "files/write_hint.h"

namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// Copies the rest of `source` into `copy`, in the kernel where it can, the
// disk asked to start on it as it goes.
Failure copyRest(int source, int copy) {
  for (int64_t copied = 0, started = 0;;) {
    ssize_t got = copy_file_range(source, nullptr, copy, nullptr, kCopyBlock, 0);
    if (got == 0) return Failure{};
    if (got > 0) {
      copied += got;
      startWriteback(copy, started, copied);
      continue;
    }
    if (errno == EINTR) continue;
    // With these errors the buffer below takes over. The null offsets made copy_file_range move
    // both descriptors' own offsets, so after 3 MiB copied here, read goes on at 3 MiB and nothing
    // is copied twice.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return failedWithErrno(FailedStep::kWrite);
    break;
  }
  std::vector<uint8_t> block(kCopyBlock);
  for (;;) {
    ssize_t got = read(source, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failedWithErrno(FailedStep::kRead);
    if (got == 0) return Failure{};
    if (Failure failed = writeAllBytes(copy, block.data(), static_cast<std::size_t>(got)))
      return failed;
  }
}

}  // namespace

Failure copyFileData(int source, int copy) {
  // The argument is the source's descriptor, as wide as the request takes it.
  if (ioctl(copy, FICLONE, static_cast<unsigned long>(source)) == 0) return Failure{};
  return copyRest(source, copy);
}

Failure writePrivateCopy(int source, int history, TemporaryFile& copy) {
  if (Failure failed = createTemporaryFile(history, kHistoryFileMode, copy)) return failed;
  if (Failure failed = copyFileData(source, copy.fd.fd)) return failed;
  return completeTemporaryFile(copy);
}

bool sameContents(int one, int other) {
  struct stat a, b;
  if (fstat(one, &a) != 0 || fstat(other, &b) != 0 || a.st_size != b.st_size) return false;
  std::vector<uint8_t> first(kCopyBlock), second(kCopyBlock);
  for (off_t offset = 0; offset < a.st_size;) {
    ssize_t got = pread(one, first.data(), first.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file shrank after fstat, as offset is still below the size seen then; it
    // counts as different.
    if (got <= 0) return false;
    const std::size_t length = static_cast<std::size_t>(got);
    // pread may give less than asked, so the second block is filled to length before memcmp: with
    // 10 bytes wanted and 6 got, 4 more are read at offset + 6.
    for (std::size_t read = 0; read < length;) {
      ssize_t more = pread(other, second.data() + read, length - read, offset + static_cast<off_t>(read));
      if (more < 0 && errno == EINTR) continue;
      if (more <= 0) return false;
      read += static_cast<std::size_t>(more);
    }
    if (std::memcmp(first.data(), second.data(), length) != 0) return false;
    offset += got;
  }
  return true;
}
