#include "commands/line_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

constexpr std::string_view kOnOff[] = {"ON", "OFF"};
const CompletedWord kWords[] = {
    {"QUIT", {}}, {"ABORT", {}}, {"NEXT", {}}, {"PREV", {}}, {"SWAP", {}},
    {"EXPERT", kOnOff}, {"BIT", {}}, {"HELP", {}},
};

TEST(LineEditor, TabCompletesWordsAndTheirArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"EXP", "ERT "},  {"exp", "ert "}, {"Q", "UIT "},   {"qu", "it "},   {"", ""},
      {"P", "REV "},    {"H", "ELP "},   {"B", "IT "},    {"X", ""},       {"QUITS", ""},
      {"EXPERT O", ""}, {"EXPERT ON", " "}, {"expert of", "f "}, {"EXPERT  O", ""},
      {"SWAP 1", ""},   {"A=B", ""},     {"QUIT", " "},
  };
  for (const auto& [typed, added] : cases) EXPECT_EQ(completionOf(typed, kWords), added) << typed;
}

TEST(LineEditor, TabKeepsOneCaseAndMixedCaseGetsCapitals) {
  const std::pair<const char*, const char*> cases[] = {
      {"ex", "pert "}, {"EX", "PERT "}, {"Ex", "PERT "}, {"eX", "PERT "},
      {"expert o", ""}, {"expert of", "f "}, {"EXPERT Of", "F "}, {"Expert of", "f "},
  };
  for (const auto& [typed, added] : cases) EXPECT_EQ(completionOf(typed, kWords), added) << typed;
}

TEST(LineEditor, TabInsideALineCompletesOnlyToTheWordsEnd) {
  const struct {
    const char* line;
    std::size_t cursor;
    std::size_t skipped;
    const char* inserted;
  } cases[] = {
      {"QUIT", 2, 2, ""},          // no "QUIT IT": the rest of the word is already there
      {"quit", 2, 2, ""},
      {"QUIT", 4, 0, " "},         // at the end as before
      {"EXPX", 3, 0, "ERT"},       // the word goes on with other text: no blank
      {"EXPERT", 1, 5, ""},
      {"ExP", 1, 2, "ERT"},        // the typed rest counts in either case
      {"EXP ON", 3, 0, "ERT"},     // before a blank: no second blank
      {"expert o OFF", 8, 0, ""},  // ON and OFF share only the O
      {"EXPERT OF X", 9, 0, "F"},
      {"EXPERT OFF", 9, 1, ""},
      {"EXPERT OFF", 8, 0, ""},    // "O" before the cursor could still be ON
      {"QU", 2, 0, "IT "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(c.cursor));
    Completion completion = completeAt(c.line, c.cursor, kWords);
    EXPECT_EQ(completion.skipped, c.skipped);
    EXPECT_EQ(completion.inserted, c.inserted);
  }
}

TEST(LineEditor, HistoryLivesInTheStateFolder) {
  testing_support::ScopedVariable state("XDG_STATE_HOME");
  testing_support::ScopedVariable home("HOME");
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(historyFilePath(), "/state/tavrin/history");
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(historyFilePath(), "");
}

}  // namespace
