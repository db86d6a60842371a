/*
 * Closes descriptors on threads of their own, each listed in the RemovedFiles that the static
 * pointer names, to be joined later.
 */
#include "process/freeing_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdint>

#include "process/work_crew.h"

namespace {

// The run's, while it holds one.
RemovedFiles* runsFreeing = nullptr;

void* closeFile(void* fd) {
  close(static_cast<int>(reinterpret_cast<intptr_t>(fd)));
  return nullptr;
}

}  // namespace

RemovedFiles::RemovedFiles() { runsFreeing = this; }

RemovedFiles::~RemovedFiles() {
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  if (runsFreeing == this) runsFreeing = nullptr;
}

bool closeApart(int fd) {
  if (!runsFreeing) return false;
  pthread_t thread;
  // The number itself travels as the pointer, so the thread needs nothing from this call's stack.
  void* argument = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
  if (!startQuietThread(thread, closeFile, argument)) return false;
  runsFreeing->threads.push_back(thread);
  return true;
}

void waitForRemovedFiles() {
  if (!runsFreeing) return;
  for (pthread_t thread : runsFreeing->threads) pthread_join(thread, nullptr);
  // Emptied because the destructor joins whatever is listed, and a thread may be joined only once.
  runsFreeing->threads.clear();
}
