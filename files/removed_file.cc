#include "files/removed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/descriptor.h"
#include "process/freeing_threads.h"

namespace {

// Below this a file is freed at once: a thread would cost more.
constexpr off_t kFreedApartBytes = off_t{8} << 20;

}  // namespace

Failure removeFile(int folder, const std::string& name) {
  // A path-only descriptor keeps the file from being freed, and opens
  // nothing: no device or FIFO under the name is woken by it.
  Descriptor held(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (unlinkat(folder, name.c_str(), 0) != 0) return failedWithErrno(FailedStep::kWrite);
  struct stat info;
  if (held && fstat(held.fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size >= kFreedApartBytes && closeApart(held.fd))
    releaseDescriptor(held);  // the thread closes it
  return Failure{};
}
