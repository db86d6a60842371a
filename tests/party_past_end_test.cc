// A party whose last record runs past the end of the saved game, end to
// end with the real tavrin: what lies past the end reads as 0, the run says
// so once, and no command may change it, since the save would drop it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::statusLines;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

// The file ends 330 bits into slot 3: its mana (bits 319 to 328) is in
// the file, and every field from the maximum of mana on runs past the end.
constexpr std::size_t kFileBytes = 800;
constexpr int64_t kPartyBit = 8 * int64_t{kFileBytes} - (3 * fixtures::kRecordBits + 330);
constexpr int kFieldsPastEnd = 15;  // mana's maximum, F4, the 12 stats after it, the tail
constexpr const char* kPastEndWarning =
    "WARNING: the party runs 715 bits past the end of the file; those bits read as 0 and "
    "cannot be changed\n";

// The sample party with slot 3's mana set to `mana`, cut short at the end.
Bytes gameRunningPastTheEnd(int32_t mana) {
  std::array<fixtures::Member, 4> party = fixtures::sampleParty();
  party[3].stats[4] = mana;
  Bytes game = fixtures::buildSavedGame(party, kPartyBit, 2048, 7);
  game.resize(kFileBytes);
  return game;
}

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

const std::string kReadPastEnd = repeated("ERROR: read past end of file\n", kFieldsPastEnd);

TEST(PartyPastTheEnd, LoadWarnsOnceAfterTheReadMessages) {
  TempDir dir;
  Bytes game = gameRunningPastTheEnd(77);
  ASSERT_EQ(fixtures::findName(game, "ELSKAR"), kPartyBit);
  writeFileBytes(dir.file("game.sav"), game);
  RunResult json = runTavrin(dir.path(), {"--json", "game.sav", "elskar"});
  EXPECT_EQ(json.err, kReadPastEnd + kPastEndWarning);
  EXPECT_EQ(json.status, 0);
  nlohmann::json party = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(party.is_discarded());
  EXPECT_EQ(party["members"][3]["stats"]["mana"], 77);
  EXPECT_EQ(party["members"][3]["stats"]["anti_fire_max"], 0);

  RunResult abort = runTavrin(dir.path(), {"game.sav", "elskar"}, "ABORT\n");
  EXPECT_EQ(abort.err, kReadPastEnd + kPastEndWarning +
                           "WARNING: exiting due to ABORT, changes not saved\n");
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
}

// The warning belongs to the load: it comes before the backup's name is
// found too long, which ends the run before the first screen.
TEST(PartyPastTheEnd, TheWarningComesBeforeTheBackupNameCheck) {
  TempDir dir;
  const std::string name(252, 'g');
  writeFileBytes(dir.file(name), gameRunningPastTheEnd(77));
  RunResult run = runTavrin(dir.path(), {name, "elskar"}, "QUIT\n");
  EXPECT_EQ(run.err, kReadPastEnd + kPastEndWarning + "ERROR: backup name '" + name +
                         ".bak' is too long for this file system\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(run.out.find("ELSKAR"), std::string::npos);
}

// Until now every change to the bits past the end went through, was
// dropped at QUIT, and the run ended with status 0 as if it had been saved.
TEST(PartyPastTheEnd, NothingChangesWhatLiesPastTheEnd) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameRunningPastTheEnd(77));
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"},
                            "NEXT\nEXPORT brynna.json\nPREV\nSWAP 3\nSWAP 1\nSWAP 1\n"
                            "NEXT\nNEXT\nNEXT\nE=5\nF=5\nR=R+1\nBIT W0 1\nBIT V1 1\n"
                            "IMPORT brynna.json\nSWAP 0\nSWAP 3\nUNDO\nUNDO\nUNDO\nE=5\nQUIT\n");
  EXPECT_EQ(run.err, kReadPastEnd + kPastEndWarning +
                         "ERROR: slot 3 runs past the end of the file; not swapped\n" +
                         "ERROR: bit W0 lies past the end of the file" +
                         "ERROR: slot 3 runs past the end of the file; not swapped\n" +
                         "ERROR: can't swap one character\n" +
                         repeated("ERROR: write past end of file (extend unsupported)\n",
                                  kFieldsPastEnd));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(statusLines(run.out),
            (Names{"", "Exported to 'brynna.json'", "", "", "", "", "", "", "", "",
                   "ERROR: F lies past the end of the file and cannot be changed",
                   "ERROR: R lies past the end of the file and cannot be changed", "", "",
                   "ERROR: cannot import 'brynna.json': slot 3 runs past the end of the file",
                   "", "", "Undone: BIT V1 1", "Undone: E=5", "Nothing to undo", ""}));
  // Two swaps of slots the file holds whole put the party back; of slot
  // 3 only its mana changed.
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameRunningPastTheEnd(5));
}

// --apply takes a member of such a slot only as it stands past the end.
TEST(PartyPastTheEnd, ApplyTakesNoChangePastTheEnd) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameRunningPastTheEnd(77));
  nlohmann::json party =
      nlohmann::json::parse(runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out);
  nlohmann::json& last = party["members"][3]["stats"];
  last["anti_fire_max"] = 1;
  testing_support::writeFileText(dir.file("far.json"), party.dump());
  last["anti_fire_max"] = 0;
  last["mana"] = 5;
  testing_support::writeFileText(dir.file("near.json"), party.dump());

  RunResult far = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "far.json"});
  EXPECT_EQ(far.out, "");
  EXPECT_EQ(far.err, kReadPastEnd + kPastEndWarning +
                         "ERROR: cannot apply 'far.json': slot 3 runs past the end of the file\n");
  EXPECT_EQ(far.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameRunningPastTheEnd(77));

  RunResult near = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "near.json"});
  EXPECT_EQ(near.out, "slot 3: E 77 -> 5\n");
  EXPECT_EQ(near.err, kReadPastEnd + kPastEndWarning +
                          repeated("ERROR: write past end of file (extend unsupported)\n",
                                   kFieldsPastEnd));
  EXPECT_EQ(near.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameRunningPastTheEnd(5));
}

}  // namespace
