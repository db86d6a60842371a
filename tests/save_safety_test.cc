// The save against everything else on the machine: another program that
// changes the saved game while the editor waits, links and folders planted
// at its name, shared folders, files with several names, signals, and a
// standard output that nobody reads. Each runs the real tavrin on a saved
// game made here and compares what it says and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <regex>
#include <thread>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

constexpr int64_t kPartyBit = 8 * 700 + 3;
using testing_support::kPrompt;

using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{4096, kPartyBit, 5};

// Written long ago, so that a rewrite now shows in the modification time
// even within one tick of the file system's clock.
void writeOldFile(const std::string& path, const Bytes& bytes) {
  writeFileBytes(path, bytes);
  struct timespec longAgo[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
  utimensat(AT_FDCWD, path.c_str(), longAgo, 0);
}

struct stat statOf(const std::string& path) {
  struct stat info = {};
  lstat(path.c_str(), &info);
  return info;
}

std::string linkTarget(const std::string& path) {
  char target[4096] = {};
  return readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

const std::string kChangedWarning =
    "WARNING: saved game file 'game.sav' has changed since it was loaded; QUIT again to write "
    "over it, or ABORT\n";

// The warning of a save that stands without its copy in the history.
std::string notKeptWarning(const char* cause,
                           const std::string& history = testing_support::historyFolderOfRuns()) {
  if (!cause) return "";
  return "WARNING: could not keep a copy in '" + history + "': " + cause + "\n";
}

// What another program does to the saved game while the editor waits.
struct ChangeCase {
  const char* what;
  std::function<void(const TempDir&)> change;
  bool warned;
  std::function<void(const TempDir&)> check;  // what the save left besides game.sav
  const char* notKept = nullptr;  // why the history keeps no copy, if it keeps none
};

// The changes, `theirs` being what the other program writes.
std::vector<ChangeCase> changesWhileTheEditorWaits(const Bytes& theirs) {
  return {
      {"rewritten by the game", [&](const TempDir& dir) { writeFileBytes(dir.file("game.sav"), theirs); },
       true,
       [&](const TempDir& dir) {
         EXPECT_EQ(readFileBytes(dir.file("game.bak")), theirs);  // their work, kept
         EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
       }},
      {"replaced by a link to another file",
       [&](const TempDir& dir) {
         unlink(dir.file("game.sav").c_str());
         writeFileBytes(dir.file("victim.sav"), theirs);
         symlink("victim.sav", dir.file("game.sav").c_str());
       },
       true,
       [&](const TempDir& dir) {
         // The link became the backup as it was; the file it names was never touched.
         EXPECT_EQ(linkTarget(dir.file("game.bak")), "victim.sav");
         EXPECT_EQ(readFileBytes(dir.file("victim.sav")), theirs);
         EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav", "victim.sav"}));
       },
       "the backup is not a regular file"},
      {"removed", [](const TempDir& dir) { unlink(dir.file("game.sav").c_str()); }, true,
       [](const TempDir& dir) { EXPECT_EQ(dir.list(), (Names{"game.sav"})); }},
      {"rewritten in place, its times put back",
       [&](const TempDir& dir) {
         struct stat before = statOf(dir.file("game.sav"));
         int fd = open(dir.file("game.sav").c_str(), O_WRONLY);
         if (pwrite(fd, theirs.data(), theirs.size(), 0) != static_cast<ssize_t>(theirs.size()))
           ADD_FAILURE();
         close(fd);
         struct timespec times[2] = {before.st_atim, before.st_mtim};
         utimensat(AT_FDCWD, dir.file("game.sav").c_str(), times, 0);
       },
       true,
       [&](const TempDir& dir) {
         EXPECT_EQ(readFileBytes(dir.file("game.bak")), theirs);
         EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
       }},
      // A rename moves the change time too: the file may have been
      // rewritten meanwhile, for all the editor can tell.
      {"moved away and back",
       [](const TempDir& dir) {
         rename(dir.file("game.sav").c_str(), dir.file("away").c_str());
         rename(dir.file("away").c_str(), dir.file("game.sav").c_str());
       },
       true,
       [](const TempDir& dir) {
         EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 41));
         EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
       }},
      {"read by another program",
       [](const TempDir& dir) { readFileBytes(dir.file("game.sav")); }, false,
       [](const TempDir& dir) {
         EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 41));
         EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
       }},
  };
}

// Edits, lets the case's change happen, then QUITs (twice when warned).
void quitAfterChange(const ChangeCase& c) {
  TempDir dir;
  writeOldFile(dir.file("game.sav"), gameWithHealth(kGame, 41));
  LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"});
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  tavrin.type("A=1\n");
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  c.change(dir);
  tavrin.type("QUIT\n");
  if (c.warned) {
    // The same slot again, its status line empty, and nothing written yet.
    ASSERT_TRUE(tavrin.waitFor("\n\tELSKAR THE WANDERER"));
    ASSERT_TRUE(tavrin.waitFor(kPrompt));
    EXPECT_EQ(access(dir.file("game.bak").c_str(), F_OK), -1);
    tavrin.type("QUIT\n");
  }
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.err, (c.warned ? kChangedWarning : "") + notKeptWarning(c.notKept));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_TRUE(S_ISREG(statOf(dir.file("game.sav")).st_mode));
  c.check(dir);
}

TEST(SaveSafety, AnotherProgramChangesTheSavedGameWhileTheEditorWaits) {
  const Bytes theirs = gameWithHealth(kGame, 77);
  for (const ChangeCase& c : changesWhileTheEditorWaits(theirs)) {
    SCOPED_TRACE(c.what);
    quitAfterChange(c);
  }
}

TEST(SaveSafety, WhatIsNoRegularFileAtThePathIsNeverWrittenOver) {
  TempDir dir;
  const Bytes old = gameWithHealth(kGame, 41);
  writeOldFile(dir.file("game.sav"), old);
  LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"});
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  rename(dir.file("game.sav").c_str(), dir.file("kept").c_str());
  mkdir(dir.file("game.sav").c_str(), 0755);
  for (int quit = 0; quit < 2; ++quit) {  // refused every time, with no warning given
    tavrin.type("QUIT\n");
    ASSERT_TRUE(tavrin.waitFor(kPrompt));
  }
  rmdir(dir.file("game.sav").c_str());
  symlink(".", dir.file("game.sav").c_str());  // a link to a folder is no file either
  tavrin.type("QUIT\n");
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  unlink(dir.file("game.sav").c_str());
  rename(dir.file("kept").c_str(), dir.file("game.sav").c_str());
  // The loaded file back, its change time moved by the renames: written at
  // the second QUIT.
  tavrin.type("A=2\nQUIT\n");
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  tavrin.type("QUIT\n");
  RunResult run = tavrin.finish();
  const std::string refused =
      "ERROR: saved game file 'game.sav' is no longer a regular file; not written\n";
  EXPECT_EQ(run.err, refused + refused + refused + kChangedWarning);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 2));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
}

TEST(SaveSafety, FileWithSeveralNamesIsRewrittenInPlaceAfterAFullBackup) {
  const Bytes old = gameWithHealth(kGame, 41);
  for (const char* other : {"other.sav", "game.bak"}) {
    SCOPED_TRACE(other);
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), old);
    link(dir.file("game.sav").c_str(), dir.file(other).c_str());
    ino_t inode = statOf(dir.file("game.sav")).st_ino;
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(statOf(dir.file("game.sav")).st_ino, inode);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
    if (std::string(other) == "other.sav") {
      EXPECT_EQ(readFileBytes(dir.file("other.sav")), gameWithHealth(kGame, 1));  // every name
      EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav", "other.sav"}));
    } else {
      EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
    }
  }
}

TEST(SaveSafety, FileWithSeveralNamesThatGrewWhileTheEditorWaitedLosesTheTail) {
  TempDir dir;
  writeOldFile(dir.file("game.sav"), gameWithHealth(kGame, 41));
  link(dir.file("game.sav").c_str(), dir.file("other.sav").c_str());
  LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"});
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  Bytes grown = gameWithHealth(kGame, 41);
  grown.insert(grown.end(), 3000, 0x7E);
  writeFileBytes(dir.file("other.sav"), grown);  // the same file, written through its other name
  tavrin.type("A=1\nQUIT\n");
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  tavrin.type("QUIT\n");
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.err, kChangedWarning);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("other.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), grown);
}

// As many links in a row as the system itself follows, and one more.
TEST(SaveSafety, ChainOfFortyLinksIsFollowedAndOfFortyOneRefused) {
  TempDir dir;
  const Bytes old = gameWithHealth(kGame, 41);
  writeFileBytes(dir.file("game.sav"), old);
  std::string next = "game.sav";
  for (int link = 41; link >= 1; --link) {
    std::string name = "link" + std::to_string(link);
    symlink(next.c_str(), dir.file(name).c_str());
    next = name;
  }
  RunResult refused = runTavrin(dir.path(), {"link1", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(refused.err, "ERROR: Could not open saved game file 'link1'\n");
  EXPECT_EQ(refused.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), old);
  RunResult run = runTavrin(dir.path(), {"link2", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
  EXPECT_EQ(linkTarget(dir.file("link41")), "game.sav");
  EXPECT_EQ(dir.list().size(), 43u);  // the links, the saved game and its backup
}

// Such a folder lets a file be made but never renamed or removed again.
TEST(SaveSafety, AppendOnlyOrImmutableFolderIsRefusedBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    const char* attribute;  // set for real with chattr, when not null
    const char* flags;      // else the inode flags the fault library reports
    bool refused;
  };
  const Case cases[] = {
      {"append-only", "a", nullptr, true},
      {"immutable", "i", nullptr, true},
      {"append-only, reported", nullptr, "20", true},
      {"immutable, reported", nullptr, "10", true},
      {"other flags only", nullptr, "80000", false},
      {"no inode flags on this file system", nullptr, "none", false},
  };
  const Bytes old = gameWithHealth(kGame, 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    mkdir(dir.file("saves").c_str(), 0755);
    writeFileBytes(dir.file("saves/game.sav"), old);
    std::string chattr = std::string("chattr -f +") + (c.attribute ? c.attribute : "") + " " +
                         dir.file("saves") + " 2>/dev/null";
    if (c.attribute && std::system(chattr.c_str()) != 0) {
      std::cerr << "chattr +" << c.attribute << " is not to be had here\n";
      continue;
    }
    RunOptions options;
    if (c.flags)
      options = testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                             {std::string("TAVRIN_FOLDER_FLAGS=") + c.flags});
    RunResult run = runTavrin(dir.path(), {"saves/game.sav", "ELSKAR"}, "A=1\nQUIT\n", options);
    if (c.attribute) {
      chattr.replace(chattr.find('+'), 1, "-");
      EXPECT_EQ(std::system(chattr.c_str()), 0);
    }
    Names left = TempDir::listOf(dir.file("saves"));
    if (c.refused) {
      EXPECT_EQ(run.err,
                "ERROR: could not write output file 'saves/game.sav': the folder is append-only "
                "or immutable\nWARNING: end of input, changes not saved\n");
      EXPECT_EQ(run.status, 10);
      EXPECT_EQ(readFileBytes(dir.file("saves/game.sav")), old);
      EXPECT_EQ(left, (Names{"game.sav"}));
      EXPECT_EQ(statOf(dir.file("saves/game.sav")).st_nlink, 1u);
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(readFileBytes(dir.file("saves/game.sav")), gameWithHealth(kGame, 1));
      EXPECT_EQ(left, (Names{"game.bak", "game.sav"}));
    }
  }
}

// The environment that loads the tracer into tavrin (see save_trace.cc).
RunOptions tracedRun(const std::vector<std::string>& settings) {
  return testing_support::preloading(TAVRIN_SAVE_TRACE, settings);
}

TEST(SaveSafety, InPlaceRewriteThatFailsKeepsThePreviousFileInTheBackup) {
  struct Case {
    const char* what;
    RunOptions options;
    std::string err;
    bool backupMade;
  };
  RunOptions limited;
  limited.fileSizeLimit = 2048;  // the backup's copy is cut short: nothing written
  const Case cases[] = {
      {"backup cut short", limited,
       "ERROR: could not write output file 'game.sav': backup 'game.bak': File too large\n", false},
      {"saved game's own writes failing", tracedRun({"TAVRIN_FAIL_WRITES_TO=/game.sav"}),
       "ERROR: could not write output file 'game.sav': No space left on device; the previous "
       "file is in 'game.bak'\n",
       true},
  };
  const Bytes old = gameWithHealth(kGame, 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), old);
    link(dir.file("game.sav").c_str(), dir.file("other.sav").c_str());
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n", c.options);
    EXPECT_EQ(run.err, c.err + "WARNING: end of input, changes not saved\n");
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), old);
    if (c.backupMade) {
      EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
      EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav", "other.sav"}));
    } else {
      EXPECT_EQ(dir.list(), (Names{"game.sav", "other.sav"}));
    }
  }
}

TEST(SaveSafety, LastRenameThatFailsGivesTheBackupNameBackWhatItHeld) {
  const Bytes old = gameWithHealth(kGame, 41);
  for (bool oldBackup : {true, false}) {
    SCOPED_TRACE(oldBackup ? "an old backup" : "no backup before");
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), old);
    if (oldBackup) writeFileBytes(dir.file("game.bak"), {'o', 'l', 'd'});
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n",
                              tracedRun({"TAVRIN_FAIL_RENAMES_TO=game.sav"}));
    EXPECT_EQ(run.err,
              "ERROR: could not write output file 'game.sav': Input/output error\n"
              "WARNING: end of input, changes not saved\n");
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), old);
    if (oldBackup) {
      EXPECT_EQ(readFileBytes(dir.file("game.bak")), (Bytes{'o', 'l', 'd'}));
      EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
    } else {
      EXPECT_EQ(dir.list(), (Names{"game.sav"}));
    }
  }
}

// A folder that everyone may write to, as a shared games folder is.
TEST(SaveSafety, SharedFoldersAsAnOrdinaryUserNeedRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root, who can make files of another owner";
  struct Case {
    const char* what;
    mode_t folderMode;
    bool rootsBackup;  // an old backup there, owned by root
    std::string err;
    bool saved;
  };
  const Case cases[] = {
      {"sticky folder, another owner's file", 01777, false, "", true},
      {"sticky folder, another owner's backup", 01777, true,
       "ERROR: could not write output file 'shared/game.sav': backup 'shared/game.bak': "
       "Operation not permitted\nWARNING: end of input, changes not saved\n",
       false},
      {"folder the user may not write to", 0755, false,
       "ERROR: could not open output file 'shared/game.sav': the folder 'shared' takes no new "
       "file (Permission denied)\nWARNING: end of input, changes not saved\n",
       false},
  };
  const Bytes old = gameWithHealth(kGame, 41);
  const Bytes oldBackup = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    mkdir(dir.file("shared").c_str(), 0755);
    chmod(dir.file("shared").c_str(), c.folderMode);
    writeFileBytes(dir.file("shared/game.sav"), old);
    chmod(dir.file("shared/game.sav").c_str(), 0666);
    if (c.rootsBackup) writeFileBytes(dir.file("shared/game.bak"), oldBackup);
    ino_t inode = statOf(dir.file("shared/game.sav")).st_ino;
    RunOptions asNobody;
    asNobody.unprivileged = true;
    RunResult run = runTavrin(dir.path(), {"shared/game.sav", "ELSKAR"}, "A=1\nQUIT\n", asNobody);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.saved ? 0 : 10);
    EXPECT_EQ(readFileBytes(dir.file("shared/game.sav")), c.saved ? gameWithHealth(kGame, 1) : old);
    EXPECT_EQ(statOf(dir.file("shared/game.sav")).st_ino, inode);
    EXPECT_EQ(statOf(dir.file("shared/game.sav")).st_uid, 0u);
    if (c.saved) {
      EXPECT_EQ(readFileBytes(dir.file("shared/game.bak")), old);
    }
    if (c.rootsBackup) {
      EXPECT_EQ(readFileBytes(dir.file("shared/game.bak")), oldBackup);
    }
    EXPECT_EQ(testing_support::TempDir::listOf(dir.file("shared")),
              (c.saved || c.rootsBackup ? Names{"game.bak", "game.sav"} : Names{"game.sav"}));
  }
}

// Root may rename any file of a sticky folder: another user's game in a
// third user's sticky folder is saved by rename, the backup the old file,
// the game a new one that keeps its owner.
TEST(SaveSafety, RootSavesAnotherUsersGameInAStickyFolderByRenameNeedRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root, who can make files of another owner";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.file("shared").c_str(), 0755);
  chown(dir.file("shared").c_str(), 65534, 65534);
  chmod(dir.file("shared").c_str(), 01777);
  const Bytes old = gameWithHealth(kGame, 41);
  writeFileBytes(dir.file("shared/game.sav"), old);
  chown(dir.file("shared/game.sav").c_str(), 65533, 65533);
  ino_t inode = statOf(dir.file("shared/game.sav")).st_ino;
  RunResult run = runTavrin(dir.path(), {"shared/game.sav", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("shared/game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("shared/game.bak")), old);
  EXPECT_EQ(statOf(dir.file("shared/game.bak")).st_ino, inode);
  EXPECT_NE(statOf(dir.file("shared/game.sav")).st_ino, inode);
  EXPECT_EQ(statOf(dir.file("shared/game.sav")).st_uid, 65533u);
}

// A save asks what an open for writing asks: in a folder that everyone may
// write to, without the sticky bit, nobody saves over a game that is not
// theirs to write, nor its owner over one she made read-only, nor root
// over an immutable one; root passes where it may write.
struct WriterCase {
  const char* what;
  uid_t user;  // 0 for root
  mode_t gameMode;
  bool immutable;      // the game has the immutable flag
  bool apply;          // --apply of a document, in place of QUIT
  const char* reason;  // why the save is refused, or null when it saves
};

// Sets or clears the immutable flag of the file at `path`; false where
// its file system has no such flag.
bool setImmutable(const std::string& path, bool immutable) {
  int fd = open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return set;
}

// Runs the case on a game of `owner`, a backup of that owner beside it.
RunResult runAsWriter(const TempDir& dir, const WriterCase& c) {
  std::string document = runTavrin(dir.path(), {"--json", "shared/game.sav", "ELSKAR"}).out;
  writeFileText(dir.file("healed.json"),
                std::regex_replace(document, std::regex("\"health\": 41"), "\"health\": 1",
                                   std::regex_constants::format_first_only));
  RunOptions options;
  options.unprivileged = c.user != 0;
  options.user = c.user;
  if (c.apply)
    return runTavrin(dir.path(), {"--apply", "shared/game.sav", "ELSKAR", "healed.json"}, "",
                     options);
  return runTavrin(dir.path(), {"shared/game.sav", "ELSKAR"}, "A=1\nQUIT\n", options);
}

void saveAsWriter(const WriterCase& c, uid_t owner, const Bytes& old, const Bytes& oldBackup) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.file("shared").c_str(), 0777);
  chmod(dir.file("shared").c_str(), 0777);
  const std::string game = dir.file("shared/game.sav"), backup = dir.file("shared/game.bak");
  for (const auto& [path, bytes] : {std::pair{game, old}, {backup, oldBackup}}) {
    writeFileBytes(path, bytes);
    chown(path.c_str(), owner, owner);
  }
  chmod(game.c_str(), c.gameMode);
  if (c.immutable && !setImmutable(game, true)) return;  // no such flag here
  RunResult run = runAsWriter(dir, c);
  if (c.immutable) setImmutable(game, false);
  const bool saved = c.reason == nullptr;
  EXPECT_EQ(run.err, saved ? ""
                           : "ERROR: could not open output file 'shared/game.sav': " +
                                 std::string(c.reason) + "\n" +
                                 (c.apply ? "" : "WARNING: end of input, changes not saved\n"));
  EXPECT_EQ(run.status, saved ? 0 : 10);
  EXPECT_EQ(readFileBytes(game), saved ? gameWithHealth(kGame, 1) : old);
  EXPECT_EQ(readFileBytes(backup), saved ? old : oldBackup);
  for (const std::string& path : {game, backup}) {
    EXPECT_EQ(statOf(path).st_uid, owner) << path;
    EXPECT_EQ(statOf(path).st_gid, owner) << path;
  }
  EXPECT_EQ(statOf(game).st_mode & 07777, c.gameMode);
  EXPECT_EQ(TempDir::listOf(dir.file("shared")), (Names{"game.bak", "game.sav"}));
}

TEST(SaveSafety, SaveAsksWhatAnOpenForWritingAsksNeedRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root, who can run as two other users";
  constexpr uid_t kOwner = 65534, kOther = 65533;
  const char* const kDenied = "Permission denied";
  const WriterCase cases[] = {
      {"another user's game", kOther, 0644, false, false, kDenied},
      {"another user's game, by --apply", kOther, 0644, false, true, kDenied},
      {"the owner's read-only game", kOwner, 0444, false, false, kDenied},
      {"root, the owner's read-only game", 0, 0444, false, false, nullptr},
      {"root, an immutable game", 0, 0644, true, false, "Operation not permitted"},
  };
  for (const WriterCase& c : cases)
    saveAsWriter(c, kOwner, gameWithHealth(kGame, 41), {'o', 'l', 'd'});
}

TEST(SaveSafety, BackupNameTooLongIsFoundBeforeTheFirstScreen) {
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  for (std::size_t length : {251u, 252u, 255u}) {
    SCOPED_TRACE(length);
    std::string name = "saves/" + std::string(length, 'g');
    writeFileBytes(dir.file(name), gameWithHealth(kGame, 41));
    RunResult run = runTavrin(dir.path(), {name, "ELSKAR"}, "A=1\nQUIT\n");
    if (length == 251) {  // the backup's 255 characters still fit; the copy takes the short name
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(readFileBytes(dir.file(name + ".bak")), gameWithHealth(kGame, 41));
      unlink(dir.file(name + ".bak").c_str());
    } else {
      EXPECT_EQ(run.err, "ERROR: backup name '" + name + ".bak' is too long for this file system\n");
      EXPECT_EQ(run.status, 10);
      EXPECT_EQ(run.out.find("ELSKAR"), std::string::npos);
      EXPECT_EQ(readFileBytes(dir.file(name)), gameWithHealth(kGame, 41));
    }
    unlink(dir.file(name).c_str());
  }
}

TEST(SaveSafety, LinkInAFolderDeeperThanThePathLimitStaysALink) {
  TempDir dir;
  std::string deep = testing_support::makeDeepFolder(dir.path());
  int bottom = testing_support::openDeepFolder(dir.path());
  ASSERT_GE(bottom, 0);
  const Bytes old = gameWithHealth(kGame, 41);
  int fd = openat(bottom, "real.sav", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(fd, old.data(), old.size()), static_cast<ssize_t>(old.size()));
  close(fd);
  symlinkat("real.sav", bottom, "link.sav");
  RunResult run = runTavrin(dir.path(), {deep + "/link.sav", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(run.err, notKeptWarning("the saved game's real path cannot be known"));
  EXPECT_EQ(run.status, 0);
  struct stat info;
  EXPECT_EQ(fstatat(bottom, "link.sav", &info, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  auto readAt = [&](const char* name) {
    Bytes bytes(old.size() + 1);
    int in = openat(bottom, name, O_RDONLY);
    ssize_t got = in < 0 ? -1 : read(in, bytes.data(), bytes.size());
    if (in >= 0) close(in);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  };
  EXPECT_EQ(readAt("real.sav"), gameWithHealth(kGame, 1));
  EXPECT_EQ(readAt("real.bak"), old);
  close(bottom);
  testing_support::removeDeepFolder(dir.path());
}

TEST(SaveSafety, StandardOutputThatNobodyReadsStopsNothing) {
  signal(SIGPIPE, SIG_IGN);  // for this test's own end of the pipe
  int closedPipe[2];
  ASSERT_EQ(pipe(closedPipe), 0);
  close(closedPipe[0]);
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const std::pair<int, std::string> cases[] = {
      {closedPipe[1], "Broken pipe"},
      {full, "No space left on device"},
  };
  for (const auto& [fd, reason] : cases) {
    SCOPED_TRACE(reason);
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
    writeFileText(dir.file("heal.TVR"), "A=1\nNEXT\nQUIT\n");
    RunOptions options;
    options.outputFd = fd;
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR", "heal"}, "", options);
    EXPECT_EQ(run.err, "WARNING: could not write standard output: " + reason + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  }
  close(closedPipe[1]);
  close(full);
  signal(SIGPIPE, SIG_DFL);
}

// The order of the calls that make a save last: what the preloaded tracer
// recorded, with the temporary names made alike.
std::vector<std::string> tracedSave(const TempDir& dir, const std::string& log) {
  std::vector<std::string> lines;
  std::string text = readFileText(log);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    line = std::regex_replace(line, std::regex(testing_support::historyFolderOfRuns()), "HISTORY");
    line = std::regex_replace(line, std::regex("[0-9]{8}T[0-9]{6}Z"), "TIME");
    std::string encoded = std::regex_replace(dir.path(), std::regex("/"), "%");
    for (const std::string& path : {dir.path(), encoded})
      for (std::size_t at; (at = line.find(path)) != std::string::npos;)
        line.replace(at, path.size(), path == encoded ? "%DIR" : "DIR");
    for (std::size_t at = line.find(".tavrin-"); at != std::string::npos;
         at = line.find(".tavrin-", at + 1)) {
      std::size_t nameEnd = line.find_first_of(" ", at);
      line.replace(at, (nameEnd == std::string::npos ? line.size() : nameEnd) - at, ".tavrin-*");
    }
    lines.push_back(line);
  }
  return lines;
}

// EXPORT into a folder of its own: the document synced, renamed onto its
// name, and that folder synced after, so that the new name lasts.
TEST(SaveSafety, ExportSyncsItsFileAndThenItsOwnFolder) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  mkdir(dir.file("members").c_str(), 0755);
  std::string log = dir.path() + ".trace";
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"},
                            "EXPORT members/elskar.json\nABORT\n",
                            tracedRun({"TAVRIN_TRACE_LOG=" + log}));
  EXPECT_EQ(run.err, "WARNING: exiting due to ABORT, changes not saved\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tracedSave(dir, log), (std::vector<std::string>{"fsync DIR/members/.tavrin-*",
                                                            "renameat .tavrin-* elskar.json",
                                                            "fsync DIR/members"}));
  unlink(log.c_str());
}

// After the copy, where the save left the party, where the copy holds it
// and where the backup does, each written whole beside the copies, for the
// saved game at `game` (its backup beside it, ".bak" in place of ".sav").
// They only help, and wait for no disk: neither they nor the folder are
// synced for them.
std::vector<std::string> placeRecordsWritten(const std::string& game) {
  return {"renameat .tavrin-* " + game + ".last-save",
          "renameat .tavrin-* " + game + ".TIME-1.party",
          "renameat .tavrin-* " + game.substr(0, game.size() - 4) + ".bak.last-save"};
}

TEST(SaveSafety, SyncedBeforeEachRenameAndTheFolderAfter) {
  struct Case {
    const char* what;
    bool secondName;
    bool oldBackup;
    std::vector<std::string> calls;
    std::string folder = "";  // where the saved game is, from the working folder
  };
  const Case cases[] = {
      {"in a folder of its own", false, false,
       {"fsync DIR/saves/.tavrin-*", "linkat game.sav .tavrin-*", "renameat .tavrin-* game.bak",
        "renameat .tavrin-* game.sav", "fsync DIR/saves", "fsync HISTORY/.tavrin-*",
        "renameat2 .tavrin-* %DIR%saves%game.sav.TIME-1", "fsync HISTORY"},
       "saves/"},
      // After the save, the backup is copied into the history: synced under a
      // temporary name, renamed onto a free name, the folder synced.
      {"replaced by rename", false, false,
       {"fsync DIR/.tavrin-*", "linkat game.sav .tavrin-*", "renameat .tavrin-* game.bak",
        "renameat .tavrin-* game.sav", "fsync DIR", "fsync HISTORY/.tavrin-*",
        "renameat2 .tavrin-* %DIR%game.sav.TIME-1", "fsync HISTORY"}},
      // The old backup is exchanged, not overwritten, until the save is done.
      {"replaced by rename, an old backup there", false, true,
       {"fsync DIR/.tavrin-*", "linkat game.sav .tavrin-*", "exchange .tavrin-* game.bak",
        "renameat .tavrin-* game.sav", "fsync DIR", "fsync HISTORY/.tavrin-*",
        "renameat2 .tavrin-* %DIR%game.sav.TIME-1", "fsync HISTORY"}},
      {"rewritten in place", true, false,
       {"fsync DIR/.tavrin-*", "renameat .tavrin-* game.bak", "fsync DIR", "fsync DIR/game.sav",
        "fsync HISTORY/.tavrin-*", "renameat2 .tavrin-* %DIR%game.sav.TIME-1", "fsync HISTORY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    mkdir(dir.file("saves").c_str(), 0755);
    writeFileBytes(dir.file(c.folder + "game.sav"), gameWithHealth(kGame, 41));
    if (c.secondName) link(dir.file("game.sav").c_str(), dir.file("other.sav").c_str());
    if (c.oldBackup) writeFileBytes(dir.file("game.bak"), {'o', 'l', 'd'});
    std::string log = dir.path() + ".trace";
    RunResult run = runTavrin(dir.path(), {c.folder + "game.sav", "ELSKAR"}, "A=1\nQUIT\n",
                              tracedRun({"TAVRIN_TRACE_LOG=" + log}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> calls = c.calls;
    for (const std::string& call :
         placeRecordsWritten("%DIR%" + std::regex_replace(c.folder, std::regex("/"), "%") + "game.sav"))
      calls.push_back(call);
    EXPECT_EQ(tracedSave(dir, log), calls);
    unlink(log.c_str());
  }
}

}  // namespace
