// A name whose first seven codes, as a record holds them, are all NUL (the
// empty name, or bytes whose bit 7 alone is set) finds no party: the search
// would take it to the first 49 clear bits of the file. Every form that
// takes a name refuses it before the load, end to end with the real tavrin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

constexpr int64_t kPartyBit = 8 * 1500 + 6;
constexpr std::size_t kClearBytesAt = 200;  // eight zero bytes, long before the party

// The sample party, with 64 clear bits where a search for no code would
// stop, and a script that writes there.
Bytes gameWithClearBits() {
  Bytes bytes = end_to_end::sampleGameAt(kPartyBit, 4096, 11);
  std::fill(bytes.begin() + kClearBytesAt, bytes.begin() + kClearBytesAt + 8, uint8_t{0});
  return bytes;
}

std::string refusal(const std::string& name) {
  return "ERROR: the name '" + name + "' holds no letter, so no party can be found by it\n";
}

// Each form that takes a name, with `name` in that place; the editing
// forms print the banner first.
struct Form {
  const char* what;
  std::vector<std::string> (*args)(const std::string& name);
  bool banner;
};

const Form kForms[] = {
    {"editing", [](const std::string& n) { return std::vector<std::string>{"game.sav", n}; },
     true},
    {"editing with a script and -debug",
     [](const std::string& n) {
       return std::vector<std::string>{"game.sav", n, "edit.tvr", "-debug"};
     },
     true},
    {"-debug", [](const std::string& n) { return std::vector<std::string>{"game.sav", n, "-debug"}; },
     true},
    {"--json", [](const std::string& n) { return std::vector<std::string>{"--json", "game.sav", n}; },
     false},
    {"--apply",
     [](const std::string& n) {
       return std::vector<std::string>{"--apply", "game.sav", n, "party.json"};
     },
     false},
    {"--apply --dry-run",
     [](const std::string& n) {
       return std::vector<std::string>{"--apply", "game.sav", n, "party.json", "--dry-run"};
     },
     false},
    {"--backups with a name",
     [](const std::string& n) { return std::vector<std::string>{"--backups", "game.sav", n}; },
     false},
    {"--diff's name",
     [](const std::string& n) {
       return std::vector<std::string>{"--diff", "game.sav", "old.sav", n};
     },
     false},
    {"--diff's new name",
     [](const std::string& n) {
       return std::vector<std::string>{"--diff", "game.sav", "old.sav", "elskar", n};
     },
     false},
};

TEST(LetterlessName, EveryFormThatTakesANameRefusesItBeforeTheLoad) {
  // Codes are seven bits: 0x80 is a NUL code, and characters past the
  // seventh take no part in the search.
  const std::string names[] = {"", "\x80", "\x80\x80\x80\x80\x80\x80\x80" "ELSKAR"};
  const Bytes game = gameWithClearBits();
  for (const Form& form : kForms) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(form.what) + " '" + name + "'");
      TempDir dir;
      TempDir state;
      writeFileBytes(dir.file("game.sav"), game);
      writeFileBytes(dir.file("old.sav"), game);
      writeFileText(dir.file("edit.tvr"), "G=100\nQUIT\n");
      writeFileText(dir.file("party.json"),
                    R"({"format": "tavrin-party/1", "members": [{"slot": 0, "first_name": 1}]})");
      RunOptions options;
      options.environment = {"XDG_STATE_HOME=" + state.path()};
      RunResult run = runTavrin(dir.path(), form.args(name), "G=100\nQUIT\n", options);
      EXPECT_EQ(run.out, form.banner ? end_to_end::kBanner : "");
      EXPECT_EQ(run.err, refusal(name));
      EXPECT_EQ(run.status, 10);
      EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
      EXPECT_EQ(dir.list(), (Names{"edit.tvr", "game.sav", "old.sav", "party.json"}));
      EXPECT_EQ(state.list(), Names{});
    }
  }
}

// A name with one code among its first seven is searched for as before;
// the same codes after a NUL code are the search's too.
TEST(LetterlessName, OneCodeAmongTheFirstSevenIsSearchedFor) {
  TempDir dir;
  const Bytes game = gameWithClearBits();
  writeFileBytes(dir.file("game.sav"), game);
  RunResult run = runTavrin(dir.path(), {"--json", "game.sav", "\x80\x80\x80\x80\x80\x80" "K"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERROR: couldn't find the char name you specified\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
}

}  // namespace
