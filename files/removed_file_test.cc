#include "files/removed_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "process/freeing_threads.h"
#include "tests/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFileBytes;

// The name is gone when removeFile returns, whatever stood there, and a
// FIFO is removed without waiting for a writer; a missing name fails as
// unlinkat fails. A large file is freed on a thread that the run's
// RemovedFiles holds until it is joined.
TEST(RemovedFile, TheNameGoesAtOnceWhateverItHeld) {
  RemovedFiles freeing;
  TempDir dir;
  writeFileBytes(dir.file("small"), std::vector<uint8_t>(100, 1));
  writeFileBytes(dir.file("large"), std::vector<uint8_t>(std::size_t{9} << 20, 2));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const char* name : {"small", "large", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(removeFile(folder, name));
    struct stat info;
    EXPECT_NE(fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW), 0);
  }
  const Failure missing = removeFile(folder, "missing");
  EXPECT_EQ(missing.step, FailedStep::kWrite);
  EXPECT_EQ(missing.error, ENOENT);
  // Only the large file is freed apart, on a thread of the run's.
  EXPECT_EQ(freeing.threads.size(), 1u);
  waitForRemovedFiles();
  EXPECT_TRUE(freeing.threads.empty());
  close(folder);
  EXPECT_TRUE(TempDir::listOf(dir.path()).empty());
}

}  // namespace
