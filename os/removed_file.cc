#include "os/removed_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "os/descriptor.h"
#include "os/work_crew.h"

namespace {

// Below this a file is freed at once: a thread would cost more.
constexpr off_t kFreedApartBytes = off_t{8} << 20;

// The run's, while it holds one.
RemovedFiles* runsFreeing = nullptr;

void* closeFile(void* fd) {
  close(static_cast<int>(reinterpret_cast<intptr_t>(fd)));
  return nullptr;
}

// Closes `fd` on a thread of its own; at once when no thread can start.
void closeApart(Descriptor fd) {
  if (!runsFreeing) return;
  pthread_t thread;
  void* argument = reinterpret_cast<void*>(static_cast<intptr_t>(fd.fd));
  if (!startQuietThread(thread, closeFile, argument)) return;
  releaseDescriptor(fd);  // the thread closes it
  runsFreeing->threads.push_back(thread);
}

}  // namespace

RemovedFiles::RemovedFiles() { runsFreeing = this; }

RemovedFiles::~RemovedFiles() {
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  if (runsFreeing == this) runsFreeing = nullptr;
}

Failure removeFile(int folder, const std::string& name) {
  // A path-only descriptor keeps the file from being freed, and opens
  // nothing: no device or FIFO under the name is woken by it.
  Descriptor held(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (unlinkat(folder, name.c_str(), 0) != 0) return failedWithErrno(FailedStep::kWrite);
  struct stat info;
  if (held && fstat(held.fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size >= kFreedApartBytes)
    closeApart(std::move(held));
  return Failure{};
}

void waitForRemovedFiles() {
  if (!runsFreeing) return;
  for (pthread_t thread : runsFreeing->threads) pthread_join(thread, nullptr);
  runsFreeing->threads.clear();
}
