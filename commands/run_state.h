// What lives for the whole run and every edit loop shares: where command
// lines come from, the streams the program writes to, and the two flags.
#pragma once

#include <cstdio>

struct LineEditor;

/// Where command lines come from: the keyboard or the script file.
struct InputSource {
  std::FILE* stream;
};

/// The run-wide state the driver owns and passes down.
struct RunState {
  InputSource input;    // switches once, from an exhausted script to the keyboard
  std::FILE* keyboard;  // standard input
  std::FILE* out;       // screens, prompts, echoes
  std::FILE* err;       // immediate errors
  bool debugMode;
  bool expertMode;
  LineEditor* lineEditor = nullptr;  // reads the keyboard when it is a terminal
};

/// True while commands come from the keyboard.
bool isKeyboard(const RunState& state);

/// Closes the script, if it is still the input, and makes the keyboard the
/// input for the rest of the run. The script stream is closed nowhere else.
void closeScript(RunState& state);
