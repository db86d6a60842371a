/*
 * Takes the folder lock twice in one process and checks when it is refused and when it is free
 * again.
 */
#include "files/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/test_support.h"

using testing_support::TempDir;

namespace {

// Whether someone else could take the folder's lock now.
bool lockable(const std::string& folder) {
  // An flock belongs to the open file description, so a fresh open competes even within this
  // process.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST(FolderLock, HeldUntilItGoesAndRefusedWhileHeldElsewhere) {
  TempDir dir;
  SavedGameFile file;
  ASSERT_TRUE(locateSavedGame(dir.file("game.sav"), file));
  {
    FolderLock lock;
    EXPECT_EQ(lockSaveFolder(file, 0, lock), FolderLockResult::kLocked);
    EXPECT_FALSE(lockable(dir.path()));
    FolderLock second;
    // 30 ms spans a few polls of 10 ms.
    EXPECT_EQ(lockSaveFolder(file, 30, second), FolderLockResult::kBusy);
    EXPECT_EQ(second.fd.fd, -1);
  }
  EXPECT_TRUE(lockable(dir.path()));
}

}  // namespace
