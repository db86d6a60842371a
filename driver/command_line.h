// The command line as the run reads it: which of the program's forms it is
// (see startup.cc), by the run that form names, and the words it gave.
#pragma once

#include <string>

#include "console/run_state.h"
#include "driver/exit_status.h"

struct CommandLine;

/// What a form of the command line does, once start-up has read it.
using FormRun = ExitStatus (*)(const CommandLine& commandLine, RunState& state);

/// What the command line names. A form fills in only the words it takes.
struct CommandLine {
  FormRun run = nullptr;   // the form's run
  std::string savePath;    // as given
  std::string leaderName;  // in capitals
  std::string leaderNameGiven;  // as given
  std::string scriptName;  // empty when commands come from the keyboard
  std::string documentName;    // --apply's document as given; "-" for standard input
  bool dryRun = false;         // --dry-run of --apply, --restore or --strict: tell, write nothing
  bool strict = false;         // --strict: the script's first error ends the run
  std::string copyNumber;    // --restore: the copy's number in the listing, as given ("": none)
  std::string newPath;         // --diff's second saved game as given
  std::string newLeaderName;   // --diff: the name that finds the party in newPath, in capitals
  std::string newLeaderNameGiven;  // that name as given
  bool debugFirst = false;     // editing: the first word was -debug, taken for the saved game
};

/// What a --dry-run that succeeds ends with on standard error.
constexpr const char* kDryRunNote = "NOTE: dry run; nothing was written\n";

/// What an editing run says at a terminal after an error that a first word
/// "-debug" led to, that word being taken for the saved game's name.
constexpr const char* kDebugLastNote =
    "NOTE: -debug goes last: tavrin <filename> <charname> [scriptname] -debug\n";

/// What an editing run says at a terminal after an error over --dry-run.
constexpr const char* kDryRunWithNote = "NOTE: --dry-run goes with --apply and --restore\n";
