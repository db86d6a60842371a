#include "process/work_crew.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

struct Tally {
  std::vector<std::atomic<int>> runs;
  explicit Tally(std::size_t count) : runs(count) {}
};

void countRun(void* context, std::size_t job) { ++static_cast<Tally*>(context)->runs[job]; }

// Every job of every batch runs exactly once, whether the crew has threads
// or none, and whether the batch was posted before it is finished; a batch
// is over when finishJobs returns.
TEST(WorkCrew, EachJobOfEachBatchRunsOnceBeforeTheBatchEnds) {
  for (int helpers : {0, 1, 3}) {
    SCOPED_TRACE(helpers);
    WorkCrewHandle crew = startWorkCrew(helpers);
    EXPECT_EQ(crew == nullptr, helpers == 0);
    bool post = false;
    for (std::size_t count : {0, 1, 7, 64, 1, 7, 64}) {
      SCOPED_TRACE(testing::Message() << count << (post ? " posted" : " not posted"));
      Tally tally(count);
      const CrewBatch batch{count, countRun, &tally};
      if ((post = !post)) postJobs(crew.get(), batch);
      finishJobs(crew.get(), batch);
      for (std::size_t job = 0; job < count; ++job) EXPECT_EQ(tally.runs[job], 1) << job;
    }
  }
}

// A crew ended with a batch posted and never finished still runs it whole
// before its threads end.
TEST(WorkCrew, EndingTheCrewFinishesTheBatchUnderWay) {
  Tally tally(16);
  {
    WorkCrewHandle crew = startWorkCrew(2);
    postJobs(crew.get(), CrewBatch{16, countRun, &tally});
  }
  for (std::size_t job = 0; job < 16; ++job) EXPECT_EQ(tally.runs[job], 1) << job;
}

// None for a small file; for a large one, a helper on each core but the
// caller's, up to the most a crew takes.
TEST(WorkCrew, SmallWorkGetsNoThreadsAndLargeWorkTheOtherCores) {
  const std::size_t large = std::size_t{64} << 20;
  EXPECT_EQ(crewHelpersFor(6 * 1024, 8), 0);
  EXPECT_EQ(crewHelpersFor(large, 1), 0);
  EXPECT_EQ(crewHelpersFor(large, 2), 1);
  EXPECT_EQ(crewHelpersFor(large, 8), 7);
  EXPECT_EQ(crewHelpersFor(large, 64), 14);
}

}  // namespace
