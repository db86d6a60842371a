// The command line as the run reads it: the run of the form it is (see
// driver/forms.h), and that form's own struct of the words it gave.
#pragma once

#include <any>
#include <string>

#include "driver/exit_status.h"
#include "run/run_state.h"

struct CommandLine;

/// What a form of the command line does, once start-up has read it.
using FormRun = ExitStatus (*)(const CommandLine& commandLine, RunState& state);

/// What start-up read: the form's run, and the words the form took, in the
/// struct of the form's own file (an ApplyLine for --apply, ...), which
/// only that run reads.
struct CommandLine {
  FormRun run = nullptr;  // the form's run
  std::any line;          // the form's words; empty for a form that takes none
};

/// The words that `commandLine` holds, as the struct `Line`; nullptr when
/// its form keeps them in another.
template <typename Line>
const Line* lineOf(const CommandLine& commandLine) {
  return std::any_cast<Line>(&commandLine.line);
}

/// A saved game and the party in it, as the words of a form name them.
struct PartyLine {
  std::string savePath;         // as given
  std::string leaderName;       // in capitals
  std::string leaderNameGiven;  // as given
};

/// What a --dry-run that succeeds ends with on standard error.
constexpr const char* kDryRunNote = "NOTE: dry run; nothing was written\n";

/// What an editing run says at a terminal after an error that a first word
/// "-debug" led to, that word being taken for the saved game's name.
constexpr const char* kDebugLastNote =
    "NOTE: -debug goes last: tavrin <filename> <charname> [scriptname] -debug\n";

/// What an editing run says at a terminal after an error over --dry-run.
constexpr const char* kDryRunWithNote = "NOTE: --dry-run goes with --apply and --restore\n";
