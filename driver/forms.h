// The program's forms of the command line. A form is one row of the table
// in form_table.cc: its option, its line of --help's usage and what --help
// says of it, how many words follow the option, and its reader, which
// joins the form's own file to its run. The form's file (form_json.cc,
// form_restore.cc, ...) holds the struct of its words and how they are
// read; its run takes that struct.
//
// A new form is a row there, a file of its own (listed in CMakeLists.txt)
// and the run it names, and its documents: the man page, the README and
// the bash completion.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "run/run_state.h"

/// The words after a form's option, or after the program's name for the
/// editing form.
using Words = std::span<const char* const>;

/// A form's words as its reader gets them.
struct FormWords {
  Words words;  // a last --dry-run that the form takes left off
  bool dryRun;  // that --dry-run was there
};

/// Reads a form's words into `commandLine`, its run included; false after
/// saying why the run cannot go on.
using FormRead = bool (*)(FormWords given, RunState& state, CommandLine& commandLine);

/// One form of the command line. A count of words that its row does not
/// take gives the form's usage.
struct Form {
  const char* option;           // nullptr: the editing form, of a first word that is no option
  const char* synopsis;         // what follows the option in --help's usage; "": nothing
  const char* about = "";       // --help's lines after the option's name; "": none
  std::size_t fewest = 0;       // words after the option, a last --dry-run not counted
  std::size_t most = 0;
  std::size_t dryRunAfter = 0;  // the fewest words a last --dry-run follows; 0: none does
  FormRead read;
};

/// The program's forms, the editing form first, in the order of --help.
std::span<const Form> programForms();

/// The option that makes a run tell what it would write, and write nothing.
constexpr const char* kDryRunOption = "--dry-run";

/// What begins a usage line, and what follows a usage at a terminal.
constexpr const char* kUsageLead = "USAGE: ";
constexpr const char* kTryHelp = "Try 'tavrin --help' for all the forms.\n";

/// A form's own line of --help's usage: the program's name, the option and
/// what follows it.
std::string usageLine(const Form& form);

/// The saved game and the leader's name of <filename> <charname>; false,
/// after saying why, for a name that finds no party.
bool readPartyLine(Words words, RunState& state, PartyLine& party);

/// The leader's name `argument` as given and as searched for, into
/// `party`; false, after saying why, for a name that finds no party.
bool readLeaderName(const char* argument, RunState& state, PartyLine& party);

/// The run of a form whose words are `Line`: `run` on them.
template <typename Line, ExitStatus (*run)(const Line&, RunState&)>
ExitStatus runLine(const CommandLine& commandLine, RunState& state) {
  return run(*lineOf<Line>(commandLine), state);
}

/// The reader of a form whose words `read` puts into its struct `Line`,
/// and whose run is `run` on them. The one `Line` joins the two, so that
/// the run always finds the words it takes.
template <typename Line, bool (*read)(FormWords, RunState&, Line&),
          ExitStatus (*run)(const Line&, RunState&)>
bool readLine(FormWords given, RunState& state, CommandLine& commandLine) {
  Line line;
  if (!read(given, state, line)) return false;
  commandLine.line = std::move(line);
  commandLine.run = runLine<Line, run>;
  return true;
}

/// The run of a form that takes no words: `run` alone.
template <ExitStatus (*run)(RunState&)>
ExitStatus runAlone(const CommandLine&, RunState& state) {
  return run(state);
}

/// The reader of a form that takes no words, whose run is `run`.
template <ExitStatus (*run)(RunState&)>
bool readNothing(FormWords, RunState&, CommandLine& commandLine) {
  commandLine.run = runAlone<run>;
  return true;
}
