/*
 * Tells script from keyboard by comparing streams, so closeScript does nothing once switched.
 */
#include "commands/run_state.h"

bool isKeyboard(const RunState& state) { return state.input.stream == state.keyboard; }

void closeScript(RunState& state) {
  if (isKeyboard(state)) return;
  std::fclose(state.input.stream);
  state.input.stream = state.keyboard;
}
