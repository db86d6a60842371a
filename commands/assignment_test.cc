/*
 * Checks expressions and assignments against tables of cases, all starting from the same stat
 * table. The first test covers evaluateExpression alone; the others go through assignStat and look
 * at up to three results: the stat's value, the status line and the returned stat. Refusals about
 * the left side are gathered in expectRefused, which also makes sure that the table stayed as it
 * was.
 */
#include "commands/assignment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each stat starts with a value of its own, so a result shows which stat was read: B gives 20 and
// R, at index 17, gives 180.
StatTable countingStats() {
  StatTable stats;
  for (int i = 0; i < kStatCount; ++i) stats.values[i] = 10 * (i + 1);  // A=10, B=20, ...
  return stats;
}

TEST(Assignment, ExpressionsFollowTheirRulesInOrder) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"5", 5},
      {"-5", -5},
      {"0", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"05", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"B", 20},
      {"R", 180},
      {"S", std::nullopt},
      {"", std::nullopt},
      {"A+B", 30},
      {"A-B", -10},
      {"10-3-2", 9},    // differences group to the right
      {"A-B+C", 20},    // (A-B)+C: every '+' splits before any '-'
      {"A+B-C", 0},     // A+(B-C)
      {"A+-5", 5},
      {"A--5", 15},
      {"A+", std::nullopt},
      {"-A", std::nullopt},
      {"A+S", std::nullopt},
      {"B=C", std::nullopt},
      {"2147483647+1", INT32_MIN},
      {"A--2147483648", INT32_MIN + 10},
  };
  StatTable stats = countingStats();
  for (const auto& c : cases) EXPECT_EQ(evaluateExpression(c.text, stats), c.value) << c.text;
}

// For a line that is refused, the value column repeats the starting value, as in "A=S" with 10.
// The status line stays empty even then, because `explained` is left at false.
TEST(Assignment, SetsOneStatOrLeavesItAlone) {
  const struct {
    const char* line;
    int stat;
    int32_t value;
  } cases[] = {
      {"A=5", 0, 5},          {"A=B", 0, 20},          {"  A\t=5", 0, 5},
      {"A= 5", 0, 10},        {"A=5 ", 0, 10},         {"A=05", 0, 10},
      {"A=S", 0, 10},         {"A=B=C", 0, 10},        {"A=-5", 0, -5},
      {"A=5-3-1", 0, 3},      {"A=B-C+D", 0, 30},      {"A=A+A", 0, 20},
      {"R=2147483647", 17, INT32_MAX},                 {"R=2147483648", 17, 180},
      {"B=1234", 1, 1234},
  };
  for (const auto& c : cases) {
    // A fresh table for each line keeps one case from feeding the next.
    StatTable stats = countingStats();
    std::string status;
    std::optional<int> set = assignStat(c.line, stats, status);
    EXPECT_EQ(stats.values[c.stat], c.value) << c.line;
    EXPECT_EQ(status, "") << c.line;
    // Every case that took a value here changed it.
    bool changed = c.value != countingStats().values[c.stat];
    // The expected return is worked out from the values, so a case must not assign what the stat
    // already holds: "A=10" would return stat 0 but count here as unchanged.
    EXPECT_EQ(set, changed ? std::optional<int>(c.stat) : std::nullopt) << c.line;
  }
}

TEST(Assignment, LaterAssignmentsSeeEarlierOnes) {
  StatTable stats = countingStats();
  std::string status;
  assignStat("A=5", stats, status);
  assignStat("B=A", stats, status);
  // B takes A's new 5, not the 10 that A started with.
  EXPECT_EQ(stats.values[1], 5);
}

// `line` changes no stat and leaves `message` in the status line.
void expectRefused(const char* line, const char* message, const FixedStats& fixed = {}) {
  StatTable stats = countingStats();
  std::string status;
  EXPECT_FALSE(assignStat(line, stats, status, fixed)) << line;
  EXPECT_EQ(status, message) << line;
  // The whole array is compared, so a write to a stat other than the one named is caught too.
  EXPECT_EQ(std::memcmp(stats.values, countingStats().values, sizeof stats.values), 0) << line;
}

TEST(Assignment, ErrorsInTheLeftSideGoToTheStatusLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"AB=5", "ERROR: invalid lvalue"},
      {"S=5", "ERROR: invalid lvalue"},
      {"1=5", "ERROR: invalid lvalue"},
      {"=5", "ERROR: no lvalue"},
      {"   =5", "ERROR: no lvalue"},
      {"A5", "ERROR: incorrect assignment (no =)"},
      {" QUIT", "ERROR: incorrect assignment (no =)"},
      {"", ""},
  };
  // The empty line is refused as well, but without a message.
  for (const auto& [line, message] : cases) expectRefused(line, message);
}

// The left side's own errors come first; the right side is never looked at.
TEST(Assignment, AStatPastTheEndOfTheFileKeepsItsValue) {
  FixedStats fixed;
  // Bits follow the stat letters from A=0, so 5 is F and 17 is R.
  fixed.set(5).set(17);
  const std::pair<const char*, const char*> cases[] = {
      {"F=5", "ERROR: F lies past the end of the file and cannot be changed"},
      {" R =A+", "ERROR: R lies past the end of the file and cannot be changed"},
      {"RR=5", "ERROR: invalid lvalue"},
      {"F5", "ERROR: incorrect assignment (no =)"},
  };
  for (const auto& [line, message] : cases) expectRefused(line, message, fixed);
  StatTable stats = countingStats();
  std::string status;
  // A fixed stat can still be read: E takes F's 60, and the result is E's index, 4.
  EXPECT_EQ(assignStat("E=F", stats, status, fixed), 4);
  EXPECT_EQ(stats.values[4], 60);
  EXPECT_EQ(status, "");
}

}  // namespace
