// Tavrin: a console editor for the party of a Gorvane saved game.
//
// It treats the saved game as one long string of bits, finds the party by
// its leader's first name at any bit position, lets the user change the four
// members' stats and raw bits from the keyboard or a script, and writes them
// back keeping the previous file as a backup.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "commands/command_input.h"
#include "commands/command_table.h"
#include "console/line_editor.h"
#include "driver/exit_status.h"
#include "driver/output_watch.h"
#include "driver/run_world.h"
#include "driver/startup.h"
#include "files/run_claim.h"
#include "process/freeing_threads.h"
#include "run/run_state.h"
#include "saved_game/save_world.h"

namespace {

// Tab completes the command words, the arguments the table gives them and
// the file names of the commands that take one.
LineEditorSetup lineEditorSetup(const RunState& state) {
  LineEditorSetup setup{typedLinesPath(state.world->stateHome), kPromptText, {}, &state};
  for (const Command& command : commandTable())
    if (completedByTab(command))
      setup.words.push_back({command.word, command.arguments, command.takesFileName});
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed or full standard output, or a file-size limit, is a failed
  // write that the run reports and goes on from, never the end of the run.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // The files the run removes are freed on threads of their own, joined
  // as the run ends, after everything else it holds has gone.
  RemovedFiles freeing;
  // The run's claims on the folders it writes in: its lock files go when
  // their last name does, and whatever is kept still goes as the run ends.
  RunClaims claims;
  const SaveWorld world = buildSaveWorld();
  // At a terminal the screens go straight to it, so that outside text can
  // be shown safely there; a pipe or a file is watched for lost output.
  OutputWatch watch;
  std::FILE* out = isatty(STDOUT_FILENO) ? nullptr : openWatchedOutput(STDOUT_FILENO, watch);
  if (!out) out = stdout;
  RunState state{.input = {stdin}, .keyboard = stdin, .out = out, .err = stderr, .world = &world};
  // Line editing only for a person at a terminal: scripts and pipes read
  // the plain way, byte for byte.
  LineEditorHandle editor;
  if (lineEditingAvailable() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    editor = openLineEditor(lineEditorSetup(state));
  state.lineEditor = editor.get();
  CommandLine commandLine;
  std::optional<ExitStatus> status = startUp(argc, argv, state, commandLine);
  if (!status) status = commandLine.run(commandLine, state);
  closeScript(state);
  editor.reset();
  std::fflush(stdout);
  reportLostOutput(out, watch, stderr);
  if (out != stdout) std::fclose(out);
  return exitCode(*status);
}
