/*
 * Tests writing a file by way of a temporary one in the same folder: what ends up under the name,
 * which errors come back and what the folder lists afterwards. Each test opens the folder itself
 * and closes that descriptor at its end, since TemporaryFile only borrows it; a file still to be
 * removed must go before that close.
 */
#include "files/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using Bytes = std::vector<uint8_t>;

namespace {

int openFolder(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY); }

TEST(TemporaryFile, WholeFileReplacesTheNameWithItsModeAndLeavesNothingElse) {
  TempDir dir;
  writeFileBytes(dir.file("member.json"), {'o', 'l', 'd'});
  int folder = openFolder(dir.path());
  const Bytes bytes = {'{', '}', '\n'};
  ASSERT_FALSE(writeWholeFile(folder, "member.json", bytes, 0640));
  EXPECT_EQ(readFileBytes(dir.file("member.json")), bytes);
  struct stat info;
  ASSERT_EQ(stat(dir.file("member.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"member.json"}));
  close(folder);
}

TEST(TemporaryFile, NameTakenByAFolderIsRefusedAndNothingIsLeft) {
  TempDir dir;
  mkdir(dir.file("member.json").c_str(), 0755);
  int folder = openFolder(dir.path());
  // The temporary file is written and closed by then, and only renameat fails; the destructor
  // removes it, so the listing shows the folder alone.
  Failure failed = writeWholeFile(folder, "member.json", Bytes{1}, 0644);
  EXPECT_EQ(failed.step, FailedStep::kWrite);
  EXPECT_EQ(failed.error, EISDIR);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"member.json"}));
  close(folder);
}

TEST(TemporaryFile, RemovedFolderTakesNoFile) {
  TempDir dir;
  mkdir(dir.file("gone").c_str(), 0755);
  int folder = openFolder(dir.file("gone"));
  // The descriptor outlives the folder's name, but openat can make nothing in a removed folder and
  // gives ENOENT.
  rmdir(dir.file("gone").c_str());
  TemporaryFile file;
  const Failure failed = createTemporaryFile(folder, 0644, file);
  EXPECT_EQ(failed.step, FailedStep::kOpen);
  EXPECT_EQ(failed.error, ENOENT);
  close(folder);
}

TEST(TemporaryFile, FreshNamesAreHiddenAndDistinct) {
  TempDir dir;
  RunClaims run;
  int folder = openFolder(dir.path());
  TemporaryFile first, second;
  ASSERT_FALSE(createTemporaryFile(folder, 0600, first));
  ASSERT_FALSE(createTemporaryFile(folder, 0600, second));
  // One run's names in a folder share its token, and its lock file lies
  // beside them until the last of them goes.
  const std::string token = first.name.substr(0, std::string(".tavrin-XXXXXXXX").size());
  EXPECT_EQ(first.name, token + "-1");
  EXPECT_EQ(second.name, token + "-2");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{first.name, second.name, token + ".lock"}));
  // Discarding removes the file but keeps its claim, so the claim is reset apart; the lock file
  // stays while `second` still holds one.
  discardTemporaryFile(first);
  first.claim.reset();
  EXPECT_EQ(dir.list(), (std::vector<std::string>{second.name, token + ".lock"}));
  discardTemporaryFile(second);
  second.claim.reset();
  EXPECT_TRUE(dir.list().empty());
  close(folder);
}

}  // namespace
