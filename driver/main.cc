// Tavrin: a console editor for the party of a Gorvane saved game.
//
// It treats the saved game as one long string of bits, finds the party by
// its leader's first name at any bit position, lets the user change the four
// members' stats and raw bits from the keyboard or a script, and writes them
// back keeping the previous file as a backup.
#include <unistd.h>

#include <cstdio>

#include "commands/command_input.h"
#include "commands/command_table.h"
#include "commands/line_editor.h"
#include "commands/run_state.h"
#include "driver/party_json.h"
#include "driver/party_loop.h"
#include "driver/startup.h"

namespace {

// Tab completes the command words and the arguments the table gives them.
LineEditorSetup lineEditorSetup() {
  LineEditorSetup setup{historyFilePath(), kPromptText, {}, kMaxCommandLine};
  for (const Command& command : commandTable())
    if (!command.word.empty()) setup.words.push_back({command.word, command.arguments});
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  RunState state{{stdin}, stdin, stdout, stderr, false, false};
  // Line editing only for a person at a terminal: scripts and pipes read
  // the plain way, byte for byte.
  LineEditorHandle editor;
  if (lineEditingAvailable() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    editor = openLineEditor(lineEditorSetup());
  state.lineEditor = editor.get();
  CommandLine commandLine;
  int status = startUp(argc, argv, state, commandLine);
  if (status == kContinueRun)
    status = commandLine.printJson ? printPartyJson(commandLine, state)
                                   : runPartyLoop(commandLine, state);
  closeScript(state);
  std::fflush(stdout);
  return status;
}
