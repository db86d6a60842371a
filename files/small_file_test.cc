/*
 * Runs the whole-file reads and writes on real files, folders, links, pipes and special nodes, and
 * compares what the system holds afterwards. Tests that need names work in a TempDir of their own,
 * so none depends on what another left. The usual path is to lay out the files, make one call,
 * turn its Failure into text with reasonOf, where "" means success, then look at contents, mode
 * bits and the folder's listing. The listing matters as much as the contents, since a leftover
 * temporary file shows up only there. Two tests run only as root: one gives files away, the other
 * makes its calls in a child process that has given up root.
 */
#include "files/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <functional>

#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::TempDir;
using testing_support::writeFileText;
using Names = std::vector<std::string>;

namespace {

// The reason a small file's step gave, as its messages word it; "" for none.
std::string reasonOf(const Failure& failed, std::size_t maxBytes = 0) {
  return failed ? smallFileReason(failed, maxBytes) : "";
}

// Uses lstat, so a link is told as a link and not as its target. The type bits stay in the result,
// and a name that cannot be looked up gives 0, which equals no regular file's mode.
mode_t modeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(SmallFile, WritesANewFileWithTheUsualPermissions) {
  TempDir dir;
  ASSERT_EQ(reasonOf(writeSmallFile(dir.file("a.json"), "{}\n")), "");
  EXPECT_EQ(readFileText(dir.file("a.json")), "{}\n");
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a umask
  // of 022 the mode expected below is 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(modeOf(dir.file("a.json")), S_IFREG | (0666 & ~mask));
  EXPECT_EQ(dir.list(), Names{"a.json"});
}

TEST(SmallFile, ReplacesAFileKeepingItsPermissionsAndALinkWithoutFollowingIt) {
  TempDir dir;
  // The old text is longer than the new, so writing over it in place without truncating would
  // leave its tail behind and fail the comparison with "new".
  writeFileText(dir.file("old.json"), "old contents, longer than the new");
  chmod(dir.file("old.json").c_str(), 0640);
  writeFileText(dir.file("target"), "target");
  ASSERT_EQ(symlink("target", dir.file("link.json").c_str()), 0);
  ASSERT_EQ(reasonOf(writeSmallFile(dir.file("old.json"), "new")), "");
  ASSERT_EQ(reasonOf(writeSmallFile(dir.file("link.json"), "instead of the link")), "");
  EXPECT_EQ(readFileText(dir.file("old.json")), "new");
  EXPECT_EQ(modeOf(dir.file("old.json")), S_IFREG | 0640);
  EXPECT_TRUE(S_ISREG(modeOf(dir.file("link.json"))));
  EXPECT_EQ(readFileText(dir.file("link.json")), "instead of the link");
  EXPECT_EQ(readFileText(dir.file("target")), "target");
  EXPECT_EQ(dir.list(), (Names{"link.json", "old.json", "target"}));
}

TEST(SmallFile, AFailedWriteSaysWhyAndLeavesNothingBehind) {
  TempDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  writeFileText(dir.file("folder/inside"), "kept");
  // The first and last cases fail when the parent is opened as a folder: it is missing, or it is a
  // regular file. In the middle two a folder already stands at the name, and it is refused with or
  // without the trailing slash.
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("missing/a.json"), "No such file or directory"},
      {dir.file("folder"), "not a regular file"},
      {dir.file("folder/"), "not a regular file"},
      {dir.file("folder/inside/a.json"), "Not a directory"},
  };
  for (const auto& [path, why] : cases) {
    const Failure failed = writeSmallFile(path, "text");
    EXPECT_EQ(reasonOf(failed), why) << path;
    EXPECT_EQ(failed.subject, path);
  }
  EXPECT_EQ(dir.list(), Names{"folder"});
  EXPECT_EQ(readFileText(dir.file("folder/inside")), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("folder")), {}), 1);
}

TEST(SmallFile, WritesOverNothingButARegularFileOrALink) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(testing_support::makeSocketAt(dir.file("socket")));
  // Making a device node takes a privilege that the FIFO and the socket do not, so its failure
  // only drops that case and lowers the count expected at the end.
  bool device = mknod(dir.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  for (const char* name : {"fifo", "socket", "device"}) {
    if (std::string(name) == "device" && !device) continue;  // not allowed here
    SCOPED_TRACE(name);
    mode_t before = modeOf(dir.file(name));
    Failure failed = writeSmallFile(dir.file(name), "text");
    EXPECT_EQ(failed.step, FailedStep::kNotRegular);
    EXPECT_EQ(reasonOf(failed), "not a regular file");
    EXPECT_EQ(modeOf(dir.file(name)), before);
  }
  EXPECT_EQ(dir.list().size(), device ? 3u : 2u);
}

TEST(SmallFile, AFileReplacedKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempDir dir;
  writeFileText(dir.file("theirs.json"), "theirs");
  ASSERT_EQ(chown(dir.file("theirs.json").c_str(), 65534, 65534), 0);
  chmod(dir.file("theirs.json").c_str(), 0604);
  writeFileText(dir.file("target"), "target");
  ASSERT_EQ(chown(dir.file("target").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink("target", dir.file("link.json").c_str()), 0);
  ASSERT_EQ(reasonOf(writeSmallFile(dir.file("theirs.json"), "new")), "");
  ASSERT_EQ(reasonOf(writeSmallFile(dir.file("link.json"), "new")), "");
  struct stat info;
  ASSERT_EQ(stat(dir.file("theirs.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode, S_IFREG | 0604);
  // A link is replaced by a file of the writer's own, whoever owns its target.
  ASSERT_EQ(lstat(dir.file("link.json").c_str(), &info), 0);
  // For a link lookFor passes on no owner, so the new file belongs to the writer, here root, and
  // not to 65534.
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(readFileText(dir.file("theirs.json")), "new");
}

TEST(SmallFile, ReadsOnlyARegularFileUpToItsLimit) {
  TempDir dir;
  writeFileText(dir.file("ten"), "0123456789");
  mkdir(dir.file("folder").c_str(), 0755);
  mkfifo(dir.file("fifo").c_str(), 0600);
  std::string contents;
  ASSERT_EQ(reasonOf(readSmallFile(dir.file("ten"), 10, contents)), "");
  EXPECT_EQ(contents, "0123456789");
  const std::pair<std::string, std::string> cases[] = {
      {"missing", "No such file or directory"},
      {"folder", "Is a directory"},
      {"fifo", "not a regular file"},  // refused without waiting for a writer
  };
  for (const auto& [name, told] : cases) {
    // The text set here must survive each failure: readSmallStream gathers into a string of its
    // own and moves it out only at the end of the input.
    contents = "as it was";
    EXPECT_EQ(reasonOf(readSmallFile(dir.file(name), 10, contents), 10), told) << name;
    EXPECT_EQ(contents, "as it was") << name;
  }
  Failure tooLarge = readSmallFile(dir.file("ten"), 9, contents);
  EXPECT_EQ(tooLarge.step, FailedStep::kTooLarge);
  EXPECT_EQ(reasonOf(tooLarge, 9), "larger than 9 bytes");
}

TEST(SmallFile, ReadsAPipeToItsEndUpToTheLimit) {
  for (std::size_t limit : {std::size_t{10000}, std::size_t{9999}}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text(10000, 'x');
    // Nobody reads yet, so all 10000 bytes must fit in the pipe's buffer, or this write would wait
    // forever.
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The read ends only once no write end is open; without this close the run with limit 10000
    // would hang.
    close(ends[1]);
    std::string contents = "as it was";
    // Blocks of at most 4096 bytes bring the total to 4096, 8192, then 10000. That passes a limit
    // of 10000, since only more than the limit is refused, and fails one of 9999.
    Failure failed = readSmallStream(ends[0], limit, contents);
    close(ends[0]);
    if (limit == text.size()) {
      EXPECT_EQ(reasonOf(failed), "");
      EXPECT_EQ(contents, text);
    } else {
      EXPECT_EQ(reasonOf(failed, limit), "larger than 9999 bytes");
      EXPECT_EQ(contents, "as it was");
    }
  }
}

bool startsWithOk(std::string_view contents) { return contents.substr(0, 2) == "ok"; }
constexpr ReplaceTest kOkOnly = {10, startsWithOk, "not ok"};

// A guarded write replaces only what its test takes, and puts a file where
// nothing or a link was as writeSmallFile does.
TEST(SmallFile, AGuardedWriteReplacesOnlyWhatItsTestTakes) {
  TempDir dir;
  writeFileText(dir.file("target"), "no, kept");
  ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
  // "long" begins with "ok" but has 16 bytes, so its size alone refuses it, while "ten" has
  // exactly the 10 allowed. "new" and "link" never reach the test; were the link followed, its
  // target "no, kept" would be refused.
  const struct {
    const char* name;
    const char* contents;  // null: nothing there, or the link
    bool replaced;
  } cases[] = {
      {"ok", "ok then", true},           {"not", "not ok", false},
      {"long", "ok, but too long", false}, {"empty", "", false},
      {"ten", "ok34567890", true},        {"new", nullptr, true},
      {"link", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.contents) writeFileText(dir.file(c.name), c.contents);
    EXPECT_EQ(reasonOf(replaceSmallFile(dir.file(c.name), "new", kOkOnly)),
              c.replaced ? "" : "not ok");
    // Each row with null contents is also marked replaced, so the null pointer is never the value
    // compared.
    EXPECT_EQ(readFileText(dir.file(c.name)), c.replaced ? "new" : c.contents);
  }
  EXPECT_TRUE(S_ISREG(modeOf(dir.file("link"))));
  EXPECT_EQ(readFileText(dir.file("target")), "no, kept");
  EXPECT_EQ(dir.list().size(), std::size(cases) + 1);
}

// What `run` tells when it runs as an ordinary user (nobody) in a child of
// the root that runs the tests.
std::string asOrdinaryUser(const std::function<std::string()>& run) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The order is needed: once setuid has given up root, the process may no longer change its
    // groups. It cannot become root again either, hence the child.
    std::string told = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0
                           ? run()
                           : "cannot become nobody";
    ssize_t ignored = write(channel[1], told.data(), told.size());
    (void)ignored;
    // Leaves at once, so that the child neither goes on with the remaining tests nor flushes
    // output buffered by the parent a second time.
    _exit(0);
  }
  // While the parent held this end open, its read loop below would never see the end of the pipe.
  close(channel[1]);
  std::string told;
  char block[256];
  for (ssize_t got; (got = read(channel[0], block, sizeof block)) > 0;)
    told.append(block, static_cast<std::size_t>(got));
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return told;
}

TEST(SmallFile, WhatAnOrdinaryUserIsRefusedNeedsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root, who can own the files an ordinary user meets";
  TempDir dir;
  // The ordinary user must be able to pass through this folder, or each call would be denied here
  // and not for the reason under test.
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.file("closed").c_str(), 0755);
  mkdir(dir.file("sticky").c_str(), 0755);
  chmod(dir.file("sticky").c_str(), 01777);  // past the umask
  writeFileText(dir.file("sticky/theirs.json"), "theirs");
  writeFileText(dir.file("secret.json"), "secret");
  chmod(dir.file("secret.json").c_str(), 0600);
  // In a folder open to all: a file its owner made read-only, and one that
  // she may write but not read, neither replaced by a guarded write.
  mkdir(dir.file("open").c_str(), 0777);
  chmod(dir.file("open").c_str(), 0777);
  // The folder lets anyone rename onto these names, so only the guard can stop the write. Mode
  // 0444 passes the read and the content test, then fails to open for writing; 0200 already fails
  // at the read.
  for (const auto& [name, mode] : {std::pair{"open/read-only", 0444}, {"open/write-only", 0200}}) {
    writeFileText(dir.file(name), "ok");
    chmod(dir.file(name).c_str(), static_cast<mode_t>(mode));
    ASSERT_EQ(chown(dir.file(name).c_str(), 65534, 65534), 0);
  }
  std::string told = asOrdinaryUser([&] {
    std::string contents;
    const std::string closed = reasonOf(writeSmallFile(dir.file("closed/a.json"), "x"));
    const std::string sticky = reasonOf(writeSmallFile(dir.file("sticky/theirs.json"), "x"));
    const std::string secret = reasonOf(readSmallFile(dir.file("secret.json"), 100, contents));
    const std::string readOnly = reasonOf(replaceSmallFile(dir.file("open/read-only"), "x", kOkOnly));
    const std::string writeOnly =
        reasonOf(replaceSmallFile(dir.file("open/write-only"), "x", kOkOnly));
    return closed + "|" + sticky + "|" + secret + "|" + readOnly + "|" + writeOnly;
  });
  // Only the second reason differs: in the sticky folder a new file may be made, but renaming it
  // over another user's file is not permitted. The listing checked below shows that the temporary
  // file went too.
  EXPECT_EQ(told,
            "Permission denied|Operation not permitted|Permission denied|Permission denied|"
            "Permission denied");
  EXPECT_EQ(readFileText(dir.file("open/read-only")), "ok");
  EXPECT_EQ(modeOf(dir.file("open/write-only")), S_IFREG | 0200);
  EXPECT_EQ(TempDir::listOf(dir.file("open")), (Names{"read-only", "write-only"}));
  EXPECT_EQ(readFileText(dir.file("sticky/theirs.json")), "theirs");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("sticky")), {}), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("closed")));
}


}  // namespace
