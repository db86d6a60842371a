#include "driver/party_loop.h"

#include <cstdio>

#include "commands/edit_outcome.h"
#include "commands/party_edit.h"
#include "commands/party_editor.h"
#include "driver/party_load.h"
#include "driver/party_save.h"

int runPartyLoop(const CommandLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, true, loaded)) return kExitFailure;
  PartyEdit& edit = *loaded.edit;

  PartyEditor editor{state, edit};
  bool warnedOfChange = false;
  for (;;) {
    EditOutcome outcome = editParty(editor);
    if (outcome == EditOutcome::kAbort) {
      std::fputs("WARNING: exiting due to ABORT, changes not saved\n", state.err);
      return kExitSuccess;
    }
    if (outcome == EditOutcome::kEndOfInput) {
      std::fputs("WARNING: end of input, changes not saved\n", state.err);
      return kExitFailure;
    }
    if (saveParty(loaded, edit, state, warnedOfChange) == PartySave::kSaved) return kExitSuccess;
    // The save said why it failed; the player may mend that and QUIT again.
  }
}
