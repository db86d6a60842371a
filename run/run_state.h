// What lives for the whole run and every edit loop shares: where command
// lines come from, the streams the program writes to, the two flags, the
// line editor and the strict run where there are any, which file the saved
// game is, and the world the load, the save and the history are handed.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "files/file_identity.h"

struct LineEditor;
struct SaveWorld;
struct StrictRun;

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
  bool debugMode = false;
  bool expertMode = false;
  LineEditor* lineEditor = nullptr;  // reads the keyboard when it is a terminal
  StrictRun* strict = nullptr;       // --strict: the script's first error ends the run
  // The saved game as the command line names it, for isSavedGame (EXPORT,
  // and the typed lines written when the line editor closes, after the
  // party's run has ended): a copy of its own, as the console and the
  // commands see neither the command line nor the saved game's file.
  std::string savePath = {};
  std::optional<FileId> savedGame = {};  // the file it was when loaded; EXPORT never replaces it
  const SaveWorld* world = nullptr;  // what the load, the save and the history meet of the world
};

/// True when `path` leads to the saved game: the file loaded or the file
/// now under its name, however it is named (through a link, another path or
/// a second hard link).
bool isSavedGame(const RunState& state, const std::string& path);

/// True while commands come from the keyboard.
bool isKeyboard(const RunState& state);

/// Closes the script, if it is still the input, and makes the keyboard the
/// input for the rest of the run. The script stream is closed nowhere else.
void closeScript(RunState& state);
