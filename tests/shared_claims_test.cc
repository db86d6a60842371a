// The names a run makes in a folder share its claim there: one token, and
// so one lock file, for every step of a save in each folder it writes in,
// the names numbered on from one step to the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using Names = std::vector<std::string>;

namespace {

constexpr fixtures::SampleGame kGame{4096, 8 * 700 + 2, 17};

// The numbers of the run's names that the trace shows, token by token.
std::map<std::string, std::set<int>> numbersByToken(const std::string& trace) {
  static const std::regex name("\\.tavrin-([A-Za-z0-9]{8})-([0-9]+)");
  std::map<std::string, std::set<int>> found;
  for (std::sregex_iterator at(trace.begin(), trace.end(), name), end; at != end; ++at)
    found[(*at)[1]].insert(std::stoi((*at)[2]));
  return found;
}

// A QUIT makes the new file and the game's second name beside it, then the
// copy and three records in the history, each step's names gone before the
// next one's are made.
TEST(SharedClaims, OneTokenInEachFolderForTheWholeSave) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), fixtures::gameWithHealth(kGame, 41));
  const std::string log = dir.path() + ".trace";
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n",
                            testing_support::preloading(TAVRIN_SAVE_TRACE,
                                                        {"TAVRIN_TRACE_LOG=" + log}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::multiset<std::set<int>> numbers;
  for (const auto& [token, of] : numbersByToken(readFileText(log))) numbers.insert(of);
  EXPECT_EQ(numbers, (std::multiset<std::set<int>>{{1, 2}, {1, 2, 3, 4}}));
  // The lock files went with the run.
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
  unlink(log.c_str());
}

}  // namespace
