#include "driver/party_editing.h"

#include <cstdio>

#include "commands/edit_outcome.h"
#include "console/strict_run.h"
#include "driver/party_load.h"
#include "driver/party_save.h"
#include "edits/party_edit.h"
#include "loop/party_loop.h"
#include "text/shown_text.h"

namespace {

constexpr const char* kAbortWarning = "WARNING: exiting due to ABORT, changes not saved\n";

// What QUIT comes to in a strict run, which never QUITs again: the save,
// or in a dry run nothing, or the error of the QUIT line.
ExitStatus quitStrictly(const EditLine& commandLine, LoadedParty& loaded, RunState& state) {
  if (commandLine.dryRun) {
    releaseStandardError(state);
    std::fputs(kDryRunNote, state.err);
    return ExitStatus::kSuccess;
  }
  bool warnedOfChange = false;
  PartySave saved = saveParty(loaded, *loaded.edit, state, warnedOfChange, IfChanged::kRefuse);
  if (saved == PartySave::kSaved) {
    releaseStandardError(state);
    return ExitStatus::kSuccess;
  }
  keepLineFailure(state, saved == PartySave::kChanged
                             ? "saved game file '" + loaded.saved.path +
                                   "' has changed since it was loaded"
                             : "the saved game was not written");
  tellStrictEnd(state, "");
  return ExitStatus::kFailure;
}

// The edit of a strict run, standard error held line by line.
ExitStatus editStrictly(const EditLine& commandLine, LoadedParty& loaded, RunState& state) {
  StrictRun strict;
  strict.scriptPath = commandLine.scriptName;
  state.strict = &strict;
  holdStandardError(state);
  PartyLoop loop{state, *loaded.edit};
  ExitStatus status = ExitStatus::kFailure;
  switch (editParty(loop)) {
    case EditOutcome::kAbort:
      releaseStandardError(state);
      std::fputs(kAbortWarning, state.err);
      status = ExitStatus::kSuccess;
      break;
    case EditOutcome::kQuit:
      status = quitStrictly(commandLine, loaded, state);
      break;
    default:
      tellStrictEnd(state, "'" + commandLine.scriptName + "' ends without QUIT or ABORT");
      break;
  }
  releaseStandardError(state);  // each way out has told what was held
  state.strict = nullptr;
  return status;
}

}  // namespace

ExitStatus runPartyEditing(const EditLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, LoadFor::kSaving, loaded)) {
    if (commandLine.debugFirst && isTerminal(state.err)) std::fputs(kDebugLastNote, state.err);
    return ExitStatus::kFailure;
  }
  if (commandLine.strict) return editStrictly(commandLine, loaded, state);
  PartyEdit& edit = *loaded.edit;

  PartyLoop loop{state, edit};
  bool warnedOfChange = false;
  for (;;) {
    EditOutcome outcome = editParty(loop);
    if (outcome == EditOutcome::kAbort) {
      std::fputs(kAbortWarning, state.err);
      return ExitStatus::kSuccess;
    }
    if (outcome == EditOutcome::kEndOfInput) {
      std::fputs("WARNING: end of input, changes not saved\n", state.err);
      return ExitStatus::kFailure;
    }
    if (saveParty(loaded, edit, state, warnedOfChange) == PartySave::kSaved)
      return ExitStatus::kSuccess;
    // The save said why it failed; the player may mend that and QUIT again.
  }
}
