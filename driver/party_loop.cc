/*
 * Loads one party, then alternates editing and saving on the same in-memory edit until a save
 * succeeds, ABORT is given or the input ends.
 */
#include "driver/party_loop.h"

#include <cstdio>

#include "commands/edit_outcome.h"
#include "edits/party_edit.h"
#include "commands/party_editor.h"
#include "driver/party_load.h"
#include "driver/party_save.h"
#include "text/shown_text.h"

ExitStatus runPartyLoop(const CommandLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, LoadFor::kSaving, loaded)) {
    if (commandLine.debugFirst && isTerminal(state.err)) std::fputs(kDebugLastNote, state.err);
    return ExitStatus::kFailure;
  }
  // `loaded` owns the edit and outlives the loop, so this reference stays valid across retries.
  PartyEdit& edit = *loaded.edit;

  PartyEditor editor{state, edit};
  // Declared outside the loop so its value carries over from one save attempt to the next.
  bool warnedOfChange = false;
  for (;;) {
    EditOutcome outcome = editParty(editor);
    if (outcome == EditOutcome::kAbort) {
      std::fputs("WARNING: exiting due to ABORT, changes not saved\n", state.err);
      return ExitStatus::kSuccess;
    }
    // Unlike ABORT this returns failure, so a script that stops short of QUIT does not pass for a
    // success.
    if (outcome == EditOutcome::kEndOfInput) {
      std::fputs("WARNING: end of input, changes not saved\n", state.err);
      return ExitStatus::kFailure;
    }
    // Reached by any outcome other than the two above; a failed save keeps the edits and loops
    // back to editing.
    if (saveParty(loaded, edit, state, warnedOfChange) == PartySave::kSaved)
      return ExitStatus::kSuccess;
    // The save said why it failed; the player may mend that and QUIT again.
  }
}
