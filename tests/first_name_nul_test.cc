// A first name with a NUL before other codes can never be found by the
// search, which stops at the first NUL of the name typed: --apply and
// IMPORT refuse one that would take the place of another name, and take a
// member that keeps its slot's own name as it is. End to end with the real
// tavrin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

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
using testing_support::writeFileText;
using Json = nlohmann::ordered_json;
using Party = std::array<fixtures::Member, 4>;

namespace {

constexpr int64_t kPartyBit = 8 * 700 + 2;
const std::string kNulInside("BR\0YNNA", 7);

Bytes gameOf(const Party& party) { return fixtures::buildSavedGame(party, kPartyBit, 4096, 3); }

// The sample party with a NUL inside Brynna's first name, in slot 1.
Party partyWithNulInside() {
  Party party = fixtures::sampleParty();
  party[1].firstName = kNulInside;
  return party;
}

Json partyDocumentOf(const TempDir& dir) {
  RunResult run = runTavrin(dir.path(), {"--json", "game.sav", "elskar"});
  EXPECT_EQ(run.status, 0);
  return Json::parse(run.out);
}

const std::string kCause = "\"first_name\" holds a NUL before its end";

TEST(FirstNameNul, ApplyRefusesANewFirstNameWithANulBeforeItsEnd) {
  struct Case {
    int slot;
    std::string firstName;
    std::string out;  // the changes listed, when the document applies
    std::string err;
  };
  const Case cases[] = {
      {1, kNulInside, "", "ERROR: cannot apply 'party.json': slot 1: " + kCause + "\n"},
      {0, std::string("\0ELSKAR", 7), "",
       "ERROR: cannot apply 'party.json': slot 0: " + kCause + "\n"},
      {3, std::string("MAE\0\0\0L", 7), "",
       "ERROR: cannot apply 'party.json': slot 3: " + kCause + "\n"},
      // NULs only after the first: the search by "KIRA" meets it.
      {2, std::string("KIRA\0\0", 6), "slot 2: first \"TOVIK\" -> \"KIRA\"\n", ""},
  };
  const Bytes game = gameOf(fixtures::sampleParty());
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), game);
    Json document = partyDocumentOf(dir);
    document["members"][c.slot]["first_name"] = c.firstName;
    writeFileText(dir.file("party.json"), document.dump(2));
    RunResult run = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "party.json"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 10);
    if (c.err.empty()) continue;
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
    EXPECT_EQ(dir.list(), (Names{"game.sav", "party.json"}));
  }
}

// A document that keeps the slot's own first name applies as before, NUL
// and all: --json and EXPORT write it so.
TEST(FirstNameNul, TheSlotsOwnFirstNameIsKeptAndIsNoOtherSlots) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameOf(partyWithNulInside()));
  Json document = partyDocumentOf(dir);
  ASSERT_EQ(document["members"][1]["first_name"], kNulInside);
  document["members"][1]["stats"]["health"] = 7;
  writeFileText(dir.file("party.json"), document.dump(2));
  RunResult applied = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "party.json"});
  EXPECT_EQ(applied.out, "slot 1: A 95 -> 7\n");
  EXPECT_EQ(applied.err, "");
  EXPECT_EQ(applied.status, 0);
  Party healed = partyWithNulInside();
  healed[1].stats[0] = 7;
  ASSERT_EQ(readFileBytes(dir.file("game.sav")), gameOf(healed));
  // Brynna exported goes back into her own slot, but not over Tovik.
  RunResult run = runTavrin(dir.path(), {"game.sav", "elskar"},
                            "NEXT\nEXPORT brynna.json\nA=9\nIMPORT brynna.json\nNEXT\n"
                            "IMPORT brynna.json\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(statusLines(run.out),
            (Names{"", "Exported to 'brynna.json'", "", "Imported 'brynna.json'", "",
                   "ERROR: cannot import 'brynna.json': " + kCause}));
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameOf(healed));
}

}  // namespace
