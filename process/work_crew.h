// A few threads that share batches of like jobs with the thread that gives
// them: unpacking a large saved game, and packing it again, are split in
// blocks that the crew's threads and the caller's take side by side.
//
// The jobs of a batch are taken in any order, each by exactly one thread;
// a batch is over once every job of it is done, and the next one may then be
// given. A job makes no system call and says nothing: what it comes to is
// left where the batch's context keeps it, and the caller reads it once the
// batch is over, so that everything the run prints, and every call it makes
// on a file, stays on the caller's thread in the order of a single thread.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>

/// One job of a batch: the batch's context and the job's number in it.
using CrewJob = void (*)(void* context, std::size_t job);

/// A batch: jobs 0 to count - 1, each run as job(context, number).
struct CrewBatch {
  std::size_t count;
  CrewJob job;
  void* context;
};

struct WorkCrew;
struct WorkCrewDeleter {
  /// Waits for the batch under way, if any, then ends the threads.
  void operator()(WorkCrew* crew) const;
};
using WorkCrewHandle = std::unique_ptr<WorkCrew, WorkCrewDeleter>;

/// The threads worth starting beside the caller's for work on `bytes`
/// bytes on a machine of `cores` cores (the run's to say): none for a small
/// file, whose work is over before a thread starts, else one on each core
/// but the caller's, up to the most a crew takes.
int crewHelpersFor(std::size_t bytes, int cores);

/// Starts `run(argument)` on a new thread with every signal blocked in it,
/// so that a signal stays the run's own thread's to hold or take. False
/// when no thread could start.
bool startQuietThread(pthread_t& thread, void* (*run)(void*), void* argument);

/// A crew of up to `helpers` threads beside the caller's, with every signal
/// blocked in them, so that a signal is still the caller's to hold or take;
/// null when no thread could be started, or none is asked for.
WorkCrewHandle startWorkCrew(int helpers);

/// Gives the crew `batch`, which its threads begin at once; the caller goes
/// on with other work, then takes its share in finishJobs. A null crew
/// leaves the whole batch to finishJobs. One batch at a time.
void postJobs(WorkCrew* crew, const CrewBatch& batch);

/// Takes jobs of `batch`, posted first if it was not, until none is left,
/// then waits until every one is done; with a null crew, runs the whole of
/// it on the caller's thread.
void finishJobs(WorkCrew* crew, const CrewBatch& batch);
