// A save that fails, the player's mend, and QUIT again: each QUIT that the
// run refuses (a failure, or the warning of a file changed meanwhile)
// shows the screen again and leaves the files as the case says, and the
// last QUIT saves, keeping as the backup the file as loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

using testing_support::kPrompt;
const std::string kFailed = "ERROR: could not write output file 'game.sav': ";
const std::string kChanged =
    "WARNING: saved game file 'game.sav' has changed since it was loaded; QUIT again to write "
    "over it, or ABORT\n";

// What a name holds: the game as loaded, as saved, what a rewrite that
// failed midway left (neither), or a folder.
enum class Holds { kOld, kSaved, kCutShort, kFolder };
struct FileHolds {
  const char* name;
  Holds holds;
};

// A QUIT that the run refuses, what is done before it, and the files it
// leaves (unchecked when none are given; `links` of game.sav where not 0).
struct RefusedQuit {
  std::function<void(const TempDir&)> before;
  std::vector<FileHolds> after;
  nlink_t links = 0;
};

struct QuitAgainCase {
  const char* what;
  bool large;                                    // the save writes more than one block
  std::function<void(const TempDir&)> prepare;  // besides game.sav, before the run
  std::vector<std::string> faults;               // the fault library's settings
  std::vector<RefusedQuit> refused;              // the first comes after the edit
  std::function<void(const TempDir&)> mend;     // before the last QUIT
  std::string err;
  std::vector<FileHolds> files;  // every file left, once the last QUIT saved
};

struct Games {
  Bytes old, saved;
};

void linkOther(const TempDir& dir) {
  link(dir.file("game.sav").c_str(), dir.file("other.sav").c_str());
}
void removeOther(const TempDir& dir) { unlink(dir.file("other.sav").c_str()); }

// Checks that the folder holds exactly `files`; `cutShort` is what the
// first failed rewrite left, taken when first met.
void expectFiles(const TempDir& dir, const std::vector<FileHolds>& files, const Games& games,
                 Bytes& cutShort) {
  Names names;
  for (const FileHolds& file : files) {
    SCOPED_TRACE(file.name);
    names.push_back(file.name);
    const std::string path = dir.file(file.name);
    if (file.holds == Holds::kFolder) {
      struct stat info = {};
      EXPECT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      continue;
    }
    const Bytes now = readFileBytes(path);
    if (file.holds == Holds::kCutShort && cutShort.empty()) {
      cutShort = now;
      EXPECT_NE(cutShort, games.old);
      EXPECT_NE(cutShort, games.saved);
    }
    EXPECT_EQ(now, file.holds == Holds::kOld     ? games.old
                   : file.holds == Holds::kSaved ? games.saved
                                                 : cutShort);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.list(), names);
}

void quitAgain(const QuitAgainCase& c, const Games& games) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), games.old);
  if (c.prepare) c.prepare(dir);
  LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"},
                    c.faults.empty() ? RunOptions{}
                                     : testing_support::preloading(TAVRIN_SAVE_FAULTS, c.faults));
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  tavrin.type("A=1\n");
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  Bytes cutShort;
  for (std::size_t quit = 0; quit < c.refused.size(); ++quit) {
    SCOPED_TRACE(testing::Message() << "refused QUIT " << quit + 1);
    const RefusedQuit& refused = c.refused[quit];
    if (refused.before) refused.before(dir);
    tavrin.type("QUIT\n");
    ASSERT_TRUE(tavrin.waitFor(kPrompt));  // the screen again
    if (!refused.after.empty()) expectFiles(dir, refused.after, games, cutShort);
    if (refused.links) {
      struct stat info = {};
      stat(dir.file("game.sav").c_str(), &info);
      EXPECT_EQ(info.st_nlink, refused.links);
    }
  }
  if (c.mend) c.mend(dir);
  tavrin.type("QUIT\n");
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, 0);
  expectFiles(dir, c.files, games, cutShort);
}

TEST(QuitAgain, AfterAFailedSaveAndTheMendTheNextQuitSaves) {
  // Larger than one block of writing, so that a rewrite in place fails
  // with part of the new file written: the backup's copy is writes 1 and
  // 2, the rewrite 3 and 4. The leader's health (10 bits at 271 in the
  // record) straddles the blocks' boundary, so that what is left is
  // neither game.
  const int64_t partyBit = 8 * (int64_t{1} << 20) - 275;
  const Games large{fixtures::sampleGameWithHealth(41, 3 << 19, partyBit, 3),
                    fixtures::sampleGameWithHealth(1, 3 << 19, partyBit, 3)};
  constexpr fixtures::SampleGame kSmall{4096, 8 * 600 + 5, 3};
  const Games small{fixtures::gameWithHealth(kSmall, 41), fixtures::gameWithHealth(kSmall, 1)};
  const std::string inPlaceFailed =
      kFailed + "No space left on device; the previous file is in 'game.bak'\n";
  // After the rewrite in place failed midway: the backup is the only whole
  // copy of the file as loaded, and no later save replaces it.
  const std::vector<FileHolds> cutShort = {
      {"game.bak", Holds::kOld}, {"game.sav", Holds::kCutShort}, {"other.sav", Holds::kCutShort}};
  const QuitAgainCase cases[] = {
      {"a folder at the backup's name, removed", false,
       [](const TempDir& dir) { mkdir(dir.file("game.bak").c_str(), 0755); },
       {},
       {{nullptr, {{"game.bak", Holds::kFolder}, {"game.sav", Holds::kOld}}}},
       [](const TempDir& dir) { rmdir(dir.file("game.bak").c_str()); },
       kFailed + "backup 'game.bak': Is a directory\n",
       {{"game.bak", Holds::kOld}, {"game.sav", Holds::kSaved}}},
      {"a rewrite in place cut short, again in place", true, linkOther,
       {"TAVRIN_FAIL_WRITE=4"},
       {{nullptr, cutShort}},
       nullptr,
       inPlaceFailed,
       {{"game.bak", Holds::kOld}, {"game.sav", Holds::kSaved}, {"other.sav", Holds::kSaved}}},
      // The player's own change of the file is seen like any other.
      {"a rewrite in place cut short, then by rename", true, linkOther,
       {"TAVRIN_FAIL_WRITE=4"},
       {{nullptr, cutShort}, {removeOther, {}}},
       nullptr,
       inPlaceFailed + kChanged,
       {{"game.bak", Holds::kOld}, {"game.sav", Holds::kSaved}}},
      // Syncs: the copy, the folder; then the retry's new file and the folder.
      {"a rewrite in place cut short, then by rename, whose folder sync fails", true, linkOther,
       {"TAVRIN_FAIL_WRITE=4", "TAVRIN_FAIL_FSYNC=4"},
       {{nullptr, cutShort},
        {removeOther, {}},
        {nullptr, {{"game.bak", Holds::kOld}, {"game.sav", Holds::kCutShort}}, 1}},
       nullptr,
       inPlaceFailed + kChanged + kFailed +
           "Input/output error; the previous file is in 'game.bak'\n",
       {{"game.bak", Holds::kOld}, {"game.sav", Holds::kSaved}}},
      // The backup that the player removed is not made again by the next
      // save, which says nothing of it. Writes: the backup's copy, then the
      // rewrite.
      {"a rewrite in place that failed, its backup removed", false, linkOther,
       {"TAVRIN_FAIL_WRITE=2"},
       {{nullptr, {}}},
       [](const TempDir& dir) { unlink(dir.file("game.bak").c_str()); },
       inPlaceFailed,
       {{"game.sav", Holds::kSaved}, {"other.sav", Holds::kSaved}}},
  };
  for (const QuitAgainCase& c : cases) {
    SCOPED_TRACE(c.what);
    quitAgain(c, c.large ? large : small);
  }
}

}  // namespace
