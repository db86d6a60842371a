// The party is found by its leader's first name: a save that leaves another
// first name in slot 0 says, end to end, whether the next run can open the
// party by it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;
using Json = nlohmann::ordered_json;

namespace {

constexpr int64_t kPartyBit = 8 * 1000 + 5;

std::string note(const std::string& name) {
  return "NOTE: the party now begins with '" + name + "'; open it by that name next time\n";
}

std::string warning(const std::string& name) {
  return "WARNING: the party now begins with '" + name +
         "', and no name given on the command line finds it there\n";
}

// The sample party at kPartyBit; `decoy`, when given, is planted earlier
// in the file as a party of its own.
Bytes gameWithParty(const std::array<fixtures::Member, 4>* decoy = nullptr) {
  Bytes game = fixtures::buildSavedGame(fixtures::sampleParty(), kPartyBit, 4096, 7);
  if (decoy) fixtures::plantParty(game, *decoy, 13);
  return game;
}

// Member 1 of the sample as a member document, with another first name.
std::string brynnaNamed(const TempDir& dir, const std::string& firstName) {
  Json party = Json::parse(runTavrin(dir.path(), {"--json", "game.sav", "ELSKAR"}).out);
  Json member = party["members"][1];
  member.erase("slot");
  member.erase("bit");
  member["first_name"] = firstName;
  return member.dump(2) + "\n";
}

// Where a run started with `name` finds the party, or -1.
int64_t partyBitFoundBy(const TempDir& dir, const std::string& name) {
  RunResult run = runTavrin(dir.path(), {"--json", "game.sav", name});
  if (run.status != 0) return -1;
  return Json::parse(run.out)["party_bit"].get<int64_t>();
}

TEST(NewLeader, ASaveSaysWhetherTheNewFirstNameOpensTheParty) {
  const std::array<fixtures::Member, 4> sample = fixtures::sampleParty();
  const std::array<fixtures::Member, 4> decoy = {sample[2], sample[1], sample[3], sample[1]};
  const std::string kImport = "IMPORT member.json\nQUIT\n";
  const struct {
    const char* what;
    std::string importedName;  // written to member.json before the run, unless empty
    std::string script;
    bool decoyEarlier;
    std::string err;
    std::string tried;  // a name to open the party by next time
    bool opens;         // whether it finds the party where it is
  } cases[] = {
      {"a swap with slot 0", "", "SWAP 2\nQUIT\n", false, note("TOVIK"), "tovik", true},
      {"an import into slot 0", "BRYNNA", kImport, false, note("BRYNNA"), "Brynna", true},
      {"a name with small letters", "Brynna", kImport, false, warning("Brynna"), "Brynna", false},
      // IMPORT refuses such a name (the status line says so): slot 0 keeps
      // ELSKAR, and nothing finds the party by the name's first codes.
      {"codes after a NUL", std::string("BRY\0NA", 6), kImport, false, "", "BRY", false},
      // Found by the same bytes through a pipe, but shown otherwise at a
      // terminal than it is typed: only names of printable ASCII get the note.
      {"a control character, raw through a pipe", "\x1b]2;X\x07", kImport, false,
       warning("\x1b]2;X\x07"), "\x1b]2;X\x07", true},
      {"a DEL byte", "BRYN\x7f", kImport, false, warning("BRYN\x7f"), "BRYN\x7f", true},
      {"blanks and every printable mark", " !~}", kImport, false, note(" !~}"), " !~}", true},
      {"the new name earlier in the file", "", "SWAP 2\nQUIT\n", true, warning("TOVIK"), "TOVIK",
       false},
      {"swapped there and back", "", "SWAP 2\nSWAP 2\nQUIT\n", false, "", "ELSKAR", true},
      {"the same name imported", "ELSKAR", kImport, false, "", "ELSKAR", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Bytes game = gameWithParty(c.decoyEarlier ? &decoy : nullptr);
    writeFileBytes(dir.file("game.sav"), game);
    if (c.decoyEarlier) {
      ASSERT_LT(fixtures::findName(game, "TOVIK"), kPartyBit);
    }
    if (!c.importedName.empty())
      writeFileText(dir.file("member.json"), brynnaNamed(dir, c.importedName));
    RunResult run = runTavrin(dir.path(), {"game.sav", "elskar"}, c.script);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), game);
    // What the note says is what the search finds: once the game has been
    // written again, nothing else opens the party.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("game.sav").c_str(), nullptr, 0), 0);
    EXPECT_EQ(partyBitFoundBy(dir, c.tried) == kPartyBit, c.opens) << c.tried;
  }
}

// A party document applied in one step is saved the same way.
TEST(NewLeader, AnAppliedPartyDocumentSaysItToo) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameWithParty());
  Json party = Json::parse(runTavrin(dir.path(), {"--json", "game.sav", "ELSKAR"}).out);
  party["members"][0]["first_name"] = "KIRA";
  writeFileText(dir.file("party.json"), party.dump(2));
  RunResult run = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "party.json"});
  EXPECT_EQ(run.err, note("KIRA"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(partyBitFoundBy(dir, "kira"), kPartyBit);
}

}  // namespace
