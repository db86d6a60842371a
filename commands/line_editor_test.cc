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
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(historyFilePath(), "");
}

}  // namespace
