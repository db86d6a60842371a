// Whose a record of the history is, end to end with the real tavrin: a
// record under a game's own name that names another saved game is that
// game's, and the game never opens by it nor speaks of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

constexpr fixtures::SampleGame kGame{2048, 8 * 500 + 6, 9};

RunOptions inState(const std::string& state) {
  RunOptions options;
  options.environment.push_back("XDG_STATE_HOME=" + state);
  return options;
}

// The record of the last save of the game at `real` (a plain name).
std::string plainSaveRecord(const std::string& state, const std::string& real) {
  return state + "/tavrin/backups/" + std::regex_replace(real, std::regex("/"), "%") + ".last-save";
}

TEST(HistoryOwners, ALastSaveRecordOfAnotherPathIsNotTheGames) {
  // A game whose names hold its path's hash (its path holds a '%'), and
  // under its stem the record of the last save of another game, whose
  // party was swapped: 'elskar' is in slot 1 there.
  TempDir dir, state;
  const Bytes party = fixtures::buildSavedGame(fixtures::sampleParty(), kGame.partyBit,
                                               kGame.totalBytes, kGame.seed);
  std::filesystem::create_directory(dir.file("50%"));
  const std::string game = "50%/game.sav";
  writeFileBytes(dir.file(game), party);
  writeFileBytes(dir.file("other.sav"), party);
  ASSERT_EQ(runTavrin(dir.path(), {game, "elskar"}, "A=5\nQUIT\n", inState(state.path())).err, "");
  ASSERT_EQ(runTavrin(dir.path(), {"other.sav", "elskar"}, "SWAP 1\nQUIT\n", inState(state.path())).status, 0);
  const std::string backups = state.file("tavrin/backups");
  std::string own;
  for (const auto& entry : std::filesystem::directory_iterator(backups))
    if (entry.path().filename().string().starts_with("%%") &&
        entry.path().filename().string().ends_with("game.sav.last-save"))
      own = entry.path().string();
  ASSERT_NE(own, "");
  const std::string other = std::filesystem::canonical(dir.file("other.sav")).string();
  std::filesystem::copy_file(plainSaveRecord(state.path(), other), own,
                             std::filesystem::copy_options::overwrite_existing);
  // The game is searched for the name, as one with no record of its own,
  // and nothing is said of the other game's party.
  const struct {
    Names args;
    const char* typed;
    int status;
  } forms[] = {
      {{"--json", game, "elskar"}, "", 0},
      {{game, "elskar"}, "QUIT\n", 0},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.args[0]);
    RunResult run = runTavrin(dir.path(), form.args, form.typed, inState(state.path()));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, form.status);
  }
}

}  // namespace
