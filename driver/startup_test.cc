#include "driver/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/form_edit.h"
#include "driver/forms.h"
#include "driver/party_apply.h"
#include "driver/party_diff.h"
#include "driver/party_editing.h"
#include "driver/party_history.h"
#include "driver/party_json.h"
#include "driver/party_restore.h"
#include "tests/test_support.h"

namespace {

TEST(Startup, ScriptNamesWithoutADotGetTheDefaultExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"party", "party.TVR"},
      {"-DEBUG", "-DEBUG.TVR"},
      {"party.txt", "party.txt"},
      {"party.", "party."},
      {"../scripts/party", "../scripts/party"},
      {"scripts/heal", "scripts/heal.TVR"},
  };
  for (const auto& [argument, name] : cases) EXPECT_EQ(scriptFileName(argument), name) << argument;
}

// The run goes on (nothing returned) with the run of the form the command
// line is, or ends with the status start-up names.
TEST(Startup, EndsTheRunOnlyWithANamedStatus) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<ExitStatus> status;
    FormRun run;  // when the run goes on; nullptr: not named outside start-up
  };
  const Case cases[] = {
      {{"tavrin", "--version"}, std::nullopt, nullptr},
      {{"tavrin", "--help"}, std::nullopt, nullptr},
      {{"tavrin", "--help", "x"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "GAME.SAV"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--json", "GAME.SAV"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--json", "GAME.SAV", "ARDEN"}, std::nullopt, runLine<JsonLine, printPartyJson>},
      {{"tavrin", "--apply", "GAME.SAV", "ARDEN", "-"},
       std::nullopt,
       runLine<ApplyLine, applyPartyDocument>},
      {{"tavrin", "--apply", "GAME.SAV", "ARDEN", "-", "--now"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--backups"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--backups", "GAME.SAV"}, std::nullopt, runLine<BackupsLine, printBackupList>},
      {{"tavrin", "--backups", "GAME.SAV", "ARDEN"},
       std::nullopt,
       runLine<BackupsLine, printBackupList>},
      {{"tavrin", "--backups", "GAME.SAV", "ARDEN", "x"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--restore", "GAME.SAV"}, std::nullopt, runLine<RestoreLine, restoreCopy>},
      {{"tavrin", "--restore", "GAME.SAV", "1"}, std::nullopt, runLine<RestoreLine, restoreCopy>},
      {{"tavrin", "--restore", "GAME.SAV", "1", "--now"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--diff", "Old.sav", "New.sav"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "--GAME.SAV", "ARDEN"}, ExitStatus::kFailure, nullptr},
      {{"tavrin", "./--GAME.SAV", "ARDEN"}, std::nullopt, runLine<EditLine, runPartyEditing>},
      {{"tavrin", "GAME.SAV", "ARDEN", "-debug"}, std::nullopt, runLine<EditLine, runPartyEditing>},
  };
  for (const Case& c : cases) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    RunState state{.input = {stdin}, .keyboard = stdin, .out = sink, .err = sink};
    CommandLine commandLine;
    std::string shown = std::to_string(c.argv.size()) + " arguments, the second " + c.argv[1];
    EXPECT_EQ(startUp(static_cast<int>(c.argv.size()), c.argv.data(), state, commandLine), c.status)
        << shown;
    EXPECT_EQ(commandLine.run == nullptr, c.status.has_value()) << shown;
    if (c.run) {
      EXPECT_EQ(commandLine.run, c.run) << shown;
    }
    std::fclose(sink);
  }
  static_assert(exitCode(ExitStatus::kSuccess) == 0 && exitCode(ExitStatus::kFailure) == 10);
  static_assert(exitCode(ExitStatus::kDifferent) == 1);
}

// --dry-run only in the last place the form has, and only there.
TEST(Startup, ADryRunIsTheLastWordOfTheLongestLine) {
  struct Case {
    std::vector<const char*> argv;
    bool dryRun;
    const char* copyNumber;  // --restore's
  };
  const Case cases[] = {
      {{"tavrin", "--restore", "GAME.SAV", "2", "--dry-run"}, true, "2"},
      {{"tavrin", "--restore", "GAME.SAV", "--dry-run"}, false, "--dry-run"},
      {{"tavrin", "--restore", "GAME.SAV"}, false, ""},
      {{"tavrin", "--apply", "GAME.SAV", "ARDEN", "doc.json", "--dry-run"}, true, ""},
      {{"tavrin", "--apply", "GAME.SAV", "ARDEN", "--dry-run"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.argv.size()) + " " + c.argv[1]);
    testing_support::CapturedStream out;
    RunState state{.input = {stdin}, .keyboard = stdin, .out = out.get(), .err = out.get()};
    CommandLine commandLine;
    EXPECT_EQ(startUp(static_cast<int>(c.argv.size()), c.argv.data(), state, commandLine),
              std::nullopt);
    if (c.argv[1] == std::string("--restore")) {
      const RestoreLine* restore = lineOf<RestoreLine>(commandLine);
      ASSERT_NE(restore, nullptr);
      EXPECT_EQ(restore->dryRun, c.dryRun);
      EXPECT_EQ(restore->copyNumber, c.copyNumber);
      EXPECT_EQ(restore->savePath, "GAME.SAV");
    } else {
      const ApplyLine* apply = lineOf<ApplyLine>(commandLine);
      ASSERT_NE(apply, nullptr);
      EXPECT_EQ(apply->dryRun, c.dryRun);
      EXPECT_EQ(apply->savePath, "GAME.SAV");
      EXPECT_EQ(apply->documentName, c.dryRun ? "doc.json" : "--dry-run");
    }
    EXPECT_EQ(out.text(), "");
  }
}

// The options as --help lists them: one line for each form that takes
// words, --backups with and without a name on one, the options alone
// joined.
TEST(Startup, HelpAndVersionAreRunsOfTheirOwn) {
  const std::vector<const char*> version = {"tavrin", "--version"};
  const std::vector<const char*> help = {"tavrin", "--help"};
  for (const std::vector<const char*>* argv : {&version, &help}) {
    testing_support::CapturedStream out;
    testing_support::CapturedStream err;
    RunState state{.input = {stdin}, .keyboard = stdin, .out = out.get(), .err = err.get()};
    CommandLine commandLine;
    ASSERT_EQ(startUp(2, argv->data(), state, commandLine), std::nullopt);
    EXPECT_EQ(out.text(), "");  // no banner
    EXPECT_EQ(commandLine.run(commandLine, state), ExitStatus::kSuccess);
    EXPECT_EQ(err.text(), "");
    if (argv == &version) {
      EXPECT_EQ(out.text(), "tavrin 0.1 BETA\n");
      continue;
    }
    EXPECT_TRUE(out.text().starts_with(
        "USAGE: tavrin <filename> <charname> [scriptname] [-debug]\n"
        "       tavrin --json <filename> <charname>\n"
        "       tavrin --apply <filename> <charname> <document> [--dry-run]\n"
        "       tavrin --backups <filename> [charname]\n"
        "       tavrin --restore <filename> <n> [--dry-run]\n"
        "       tavrin --diff <oldfile> <newfile> <charname> [newcharname]\n"
        "       tavrin --strict <filename> <charname> <scriptname> [-debug] [--dry-run]\n"
        "       tavrin --help | --version\n\n"))
        << out.text();
    EXPECT_NE(out.text().find("\n  --json -     print the party as JSON"), std::string::npos);
    EXPECT_NE(out.text().find("\n  --backups -  list the copies"), std::string::npos);
    EXPECT_NE(out.text().find("\n  --strict -   run the script as the editing form does"),
              std::string::npos);
    EXPECT_EQ(out.text().find("  --help -"), std::string::npos);
  }
}

// Without a name of its own, the new game's party is found by the old one's.
TEST(Startup, TheDiffFormNamesTwoGamesAndTheLeaderInEach) {
  struct Case {
    std::vector<const char*> argv;
    const char* newLeader;
  };
  const Case cases[] = {
      {{"tavrin", "--diff", "Old.sav", "New.sav", "elskar"}, "ELSKAR"},
      {{"tavrin", "--diff", "Old.sav", "New.sav", "elskar", "Brynna"}, "BRYNNA"},
  };
  for (const Case& c : cases) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    RunState state{.input = {stdin}, .keyboard = stdin, .out = sink, .err = sink};
    CommandLine commandLine;
    EXPECT_EQ(startUp(static_cast<int>(c.argv.size()), c.argv.data(), state, commandLine),
              std::nullopt);
    EXPECT_EQ(commandLine.run, (runLine<DiffLine, printPartyDiff>));
    const DiffLine* diff = lineOf<DiffLine>(commandLine);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->oldGame.savePath, "Old.sav");
    EXPECT_EQ(diff->newGame.savePath, "New.sav");
    EXPECT_EQ(diff->oldGame.leaderName, "ELSKAR");
    EXPECT_EQ(diff->newGame.leaderName, c.newLeader);
    EXPECT_EQ(std::ftell(sink), 0);  // no banner
    std::fclose(sink);
  }
}

const std::string kUsage =
    "\nUSAGE: tavrin <filename> <charname> [scriptname]\n\nParams:\n"
    "  filename -   path to Velmoor saved game file\n"
    "  charname -   the first name of the first character in\n"
    "               in your party (the one in the top left corner)\n"
    "  scriptname - file to take commands from instead of keyboard\n\n";

// Standard error at a terminal gets one line more after the usage text,
// wherever the usage is given; a pipe or a file gets the usage alone. A
// form other than the editing one gives its own line of --help's usage.
TEST(Startup, TheUsageTextPointsToHelpAtATerminalOnly) {
  const struct {
    std::vector<const char*> argv;
    std::string usage;
  } lines[] = {
      {{"tavrin"}, kUsage},
      {{"tavrin", "GAME.SAV"}, kUsage},
      {{"tavrin", "--json", "GAME.SAV"}, "USAGE: tavrin --json <filename> <charname>\n"},
      {{"tavrin", "--help", "x"}, "USAGE: tavrin --help\n"},
      {{"tavrin", "--backups", "GAME.SAV", "ELSKAR", "x"},
       "USAGE: tavrin --backups <filename> [charname]\n"},
  };
  for (const auto& [argv, usage] : lines) {
    SCOPED_TRACE(argv.size());
    testing_support::PseudoTerminal terminal;
    ASSERT_NE(terminal.get(), nullptr);
    testing_support::CapturedStream file;
    for (std::FILE* err : {terminal.get(), file.get()}) {
      testing_support::CapturedStream out;
      RunState state{.input = {stdin}, .keyboard = stdin, .out = out.get(), .err = err};
      CommandLine commandLine;
      EXPECT_EQ(startUp(static_cast<int>(argv.size()), argv.data(), state, commandLine),
                ExitStatus::kFailure);
    }
    EXPECT_EQ(terminal.text(), usage + "Try 'tavrin --help' for all the forms.\n");
    EXPECT_EQ(file.text(), usage);
  }
}

}  // namespace
