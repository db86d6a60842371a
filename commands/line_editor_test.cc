#include "commands/line_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// Sets an environment variable for one test and restores it after.
class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~ScopedVariable() {
    if (saved_.empty()) unsetenv(name_);
    else setenv(name_, saved_.c_str(), 1);
  }

 private:
  const char* name_;
  std::string saved_;
};

TEST(LineEditor, HistoryLivesInTheStateFolder) {
  ScopedVariable state("XDG_STATE_HOME");
  ScopedVariable home("HOME");
  setenv("XDG_STATE_HOME", "/state", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(historyFilePath(), "/state/tavrin/history");
  setenv("XDG_STATE_HOME", "", 1);
  EXPECT_EQ(historyFilePath(), "/home/player/.local/state/tavrin/history");
  for (const char* relative : {"state", "./state", "~/state"}) {
    setenv("XDG_STATE_HOME", relative, 1);
    EXPECT_EQ(historyFilePath(), "/home/player/.local/state/tavrin/history") << relative;
  }
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(historyFilePath(), "");
}

}  // namespace
