/*
 * Compares streams and file identities; only closeScript changes the state.
 */
#include "run/run_state.h"

bool isSavedGame(const RunState& state, const std::string& path) {
  std::optional<FileId> file = fileIdOf(path);
  if (!file) return false;
  // `file` is set here, so an empty optional on the right never matches.
  return file == state.savedGame || file == fileIdOf(state.savePath);
}

bool isKeyboard(const RunState& state) { return state.input.stream == state.keyboard; }

void closeScript(RunState& state) {
  if (isKeyboard(state)) return;
  std::fclose(state.input.stream);
  state.input.stream = state.keyboard;
}
