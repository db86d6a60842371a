// The record of the last save says whether a search by slot 0's first name
// meets the party where it begins; a run that opened the party where the
// record before left it carries that on. End to end with the real tavrin,
// the record read back after each save.
#include <gtest/gtest.h>

#include <string>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

// The one record of the last save of game.sav in the history folder under
// `state` (the backup has one of its own).
std::string lastSaveRecord(const TempDir& state) {
  const std::string history = state.file("tavrin/backups");
  std::string found;
  for (const std::string& name : TempDir::listOf(history))
    if (name.ends_with("%game.sav.last-save")) {
      EXPECT_TRUE(found.empty()) << name;
      found = history + "/" + name;
    }
  return found.empty() ? "" : readFileText(found);
}

// The value of the record's line for `key`.
std::string recordValue(const std::string& record, const std::string& key) {
  std::size_t line = record.find("\n" + key + " ");
  if (line == std::string::npos) return "(none)";
  std::size_t start = line + key.size() + 2;
  return record.substr(start, record.find('\n', start) - start);
}

TEST(LeaderRecord, EverySaveByTheLeadersNameSaysItFindsTheParty) {
  struct Case {
    const char* what;
    const char* script;
    const char* leaderFinds;  // what each record says
  };
  const Case cases[] = {
      {"the leader kept", "A=7\nQUIT\n", "1"},
      // BRYNNA is met first where the party begins, and so stays.
      {"a new leader the search meets there", "SWAP 1\nQUIT\n", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempDir state;
    writeFileBytes(dir.file("game.sav"), end_to_end::sampleGameAt(8 * 900 + 3, 4096, 17));
    RunOptions options;
    options.environment = {"XDG_STATE_HOME=" + state.path()};
    // The first save found the party by the search; the next ones open it
    // where the record before left it.
    for (int save = 1; save <= 3; ++save) {
      SCOPED_TRACE("save " + std::to_string(save));
      RunResult run = runTavrin(dir.path(), {"game.sav", "elskar"}, c.script, options);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(recordValue(lastSaveRecord(state), "leader"), c.leaderFinds);
    }
  }
}

}  // namespace
