// A strict run at a terminal: what each line is told is decided by the real
// standard error, not by the stream that holds it while the line runs, so
// the error that ends the run says at a terminal what the editor says there,
// and pipes and files get the texts they always got. End to end with the
// real tavrin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/at_terminals.h"
#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runAtTerminals;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::terminalsHere;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

const Bytes kGame = end_to_end::sampleGameAt(8 * 700 + 3);

// Each line that ends a strict run, as its error at a terminal and through
// a file.
TEST(StrictAtTerminal, TheLineThatEndsTheRunIsToldAsTheTerminalTellsIt) {
  if (!terminalsHere()) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string swapHow = "; SWAP n takes the slot, 0 to 3, to swap with)";
  const struct {
    std::string lines;
    std::string atTerminal;  // after "ERROR: line %d of 's.tvr': "
    std::string inFile;
    int line = 1;
  } cases[] = {
      {"BIT S1", "missing argument for BIT S1; BIT takes a group and bit, then 0 or 1: BIT S5 1",
       "missing argument for "},
      {"Z=5", "invalid lvalue; the left side is one stat letter, A to R", "invalid lvalue"},
      {"EXPERT", "Unknown argument '' to EXPERT; EXPERT takes ON or OFF",
       "Unknown argument '' to EXPERT"},
      {"SWAP", "can't swap one character (this is slot 0" + swapHow, "can't swap one character"},
      {"NEXT\nSWAP 1", "can't swap one character (this is slot 1" + swapHow,
       "can't swap one character", 2},
  };
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    writeFileText(dir.file("s.tvr"), c.lines + "\nQUIT\n");
    const std::string lead = "ERROR: line " + std::to_string(c.line) + " of 's.tvr': ";
    RunResult shown = runAtTerminals(dir.path(), {"--strict", "game.sav", "elskar", "s.tvr"}, "");
    RunResult filed = runTavrin(dir.path(), {"--strict", "game.sav", "elskar", "s.tvr"}, "");
    EXPECT_EQ(shown.err, lead + c.atTerminal + "\n");
    EXPECT_EQ(filed.err, lead + c.inFile + "\n");
    EXPECT_EQ(shown.status, 10);
    EXPECT_EQ(filed.status, 10);
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), kGame);
}

// A strict command line whose script is missing, an option in its place:
// the same words, at a terminal and through files, and no banner. At a
// terminal no word of --dry-run going only with other forms, as it goes
// with this one.
TEST(StrictAtTerminal, AnOptionWhereTheScriptGoesIsNamed) {
  if (!terminalsHere()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  for (const std::string option : {"-debug", "--dry-run"}) {
    SCOPED_TRACE(option);
    const std::vector<std::string> args = {"--strict", "game.sav", "elskar", option};
    const std::string told = "ERROR: --strict takes a script before " + option + "\n";
    RunResult shown = runAtTerminals(dir.path(), args, "");
    RunResult filed = runTavrin(dir.path(), args, "");
    EXPECT_EQ(shown.err, told);
    EXPECT_EQ(filed.err, told);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(filed.out, "");
    EXPECT_EQ(shown.status, 10);
    EXPECT_EQ(filed.status, 10);
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"game.sav"}));
}

// What else a strict run says on standard error is held while its line runs,
// and reaches a terminal as it would outside a strict run: a name's control
// characters in caret notation, through a file as they are.
TEST(StrictAtTerminal, WhatElseTheRunSaysIsShownAsTheTerminalShowsIt) {
  if (!terminalsHere()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  nlohmann::ordered_json member = nlohmann::ordered_json::parse(
      runTavrin(dir.path(), {"--json", "game.sav", "ELSKAR"}).out)["members"][1];
  member.erase("slot");
  member.erase("bit");
  member["first_name"] = "\x1b]2;X\x07";
  writeFileText(dir.file("member.json"), member.dump(2) + "\n");
  writeFileText(dir.file("s.tvr"), "IMPORT member.json\nQUIT\n");
  auto told = [](const std::string& name) {
    return "WARNING: the party now begins with '" + name +
           "', and no name given on the command line finds it there\n";
  };
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "the editing form");
    std::vector<std::string> args = {"game.sav", "elskar", "s.tvr"};
    if (strict) args.insert(args.begin(), "--strict");
    writeFileBytes(dir.file("game.sav"), kGame);
    RunResult shown = runAtTerminals(dir.path(), args, "");
    EXPECT_EQ(shown.err, told("^[]2;X^G"));
    EXPECT_EQ(shown.status, 0);
    writeFileBytes(dir.file("game.sav"), kGame);
    RunResult filed = runTavrin(dir.path(), args, "");
    EXPECT_EQ(filed.err, told("\x1b]2;X\x07"));
    EXPECT_EQ(filed.status, 0);
  }
}

}  // namespace
