#include "process/work_crew.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// Below this a file is loaded and saved on the caller's thread alone.
constexpr std::size_t kCrewFileBytes = std::size_t{8} << 20;
// The most threads a crew starts: the load and the save give batches of
// sixteen jobs, one for each and one for the caller, while the caller reads
// or writes. Most of a large load is the first touch of the image's fresh
// memory, which goes faster the more threads take it side by side.
constexpr int kMostHelpers = 14;

}  // namespace

struct WorkCrew {
  std::mutex mutex;
  std::condition_variable given;  // a batch was given, or the crew ends
  std::condition_variable done;   // the last job of a batch is done
  CrewBatch batch = {0, nullptr, nullptr};
  bool posted = false;  // a batch was posted and is not yet finished (the caller's alone)
  std::size_t next = 0;      // the next job not yet taken
  std::size_t finished = 0;  // jobs done
  bool ending = false;
  pthread_t threads[kMostHelpers];
  int threadCount = 0;
};

namespace {

// Takes and does jobs of the batch while any is left untaken; the lock is
// held on entry and on return, never while a job runs.
void takeJobs(WorkCrew& crew, std::unique_lock<std::mutex>& lock) {
  while (crew.next < crew.batch.count) {
    std::size_t mine = crew.next++;
    const CrewBatch batch = crew.batch;
    lock.unlock();
    batch.job(batch.context, mine);
    lock.lock();
    if (++crew.finished == crew.batch.count) crew.done.notify_all();
  }
}

void* helperThread(void* argument) {
  WorkCrew& crew = *static_cast<WorkCrew*>(argument);
  std::unique_lock<std::mutex> lock(crew.mutex);
  for (;;) {
    crew.given.wait(lock, [&] { return crew.ending || crew.next < crew.batch.count; });
    if (crew.ending) return nullptr;
    takeJobs(crew, lock);
  }
}

void waitForBatch(WorkCrew& crew, std::unique_lock<std::mutex>& lock) {
  takeJobs(crew, lock);
  crew.done.wait(lock, [&] { return crew.finished == crew.batch.count; });
}

}  // namespace

void WorkCrewDeleter::operator()(WorkCrew* crew) const {
  if (!crew) return;
  {
    std::unique_lock<std::mutex> lock(crew->mutex);
    waitForBatch(*crew, lock);
    crew->ending = true;
  }
  crew->given.notify_all();
  for (int i = 0; i < crew->threadCount; ++i) pthread_join(crew->threads[i], nullptr);
  delete crew;
}

int crewHelpersFor(std::size_t bytes, int cores) {
  if (bytes < kCrewFileBytes) return 0;
  return std::clamp(cores - 1, 0, kMostHelpers);
}

bool startQuietThread(pthread_t& thread, void* (*run)(void*), void* argument) {
  // A new thread starts with the signal mask of the one that made it.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const bool started = pthread_create(&thread, nullptr, run, argument) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

WorkCrewHandle startWorkCrew(int helpers) {
  if (helpers <= 0) return nullptr;
  // Without the memory for a crew the caller does the work alone.
  WorkCrewHandle crew(new (std::nothrow) WorkCrew);
  if (!crew) return nullptr;
  for (int i = 0; i < std::min(helpers, kMostHelpers); ++i) {
    if (!startQuietThread(crew->threads[i], helperThread, crew.get())) break;
    crew->threadCount = i + 1;
  }
  if (crew->threadCount == 0) return nullptr;
  return crew;
}

void postJobs(WorkCrew* crew, const CrewBatch& batch) {
  if (!crew) return;
  {
    std::lock_guard<std::mutex> lock(crew->mutex);
    crew->batch = batch;
    crew->next = 0;
    crew->finished = 0;
    crew->posted = true;
  }
  crew->given.notify_all();
}

void finishJobs(WorkCrew* crew, const CrewBatch& batch) {
  if (!crew) {
    for (std::size_t i = 0; i < batch.count; ++i) batch.job(batch.context, i);
    return;
  }
  if (!crew->posted) postJobs(crew, batch);
  std::unique_lock<std::mutex> lock(crew->mutex);
  waitForBatch(*crew, lock);
  crew->posted = false;
}
