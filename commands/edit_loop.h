// The edit loop of one character: draw its screen, read a command line from
// the keyboard or the script, carry it out, until a command ends the loop.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "records/character_record.h"

/// Where command lines come from: the keyboard or the script file.
struct InputSource {
  std::FILE* stream;
};

struct LineEditor;

/// What lives for the whole run and every edit loop shares.
struct RunState {
  InputSource input;   // switches once, from an exhausted script to the keyboard
  std::FILE* keyboard;  // standard input
  std::FILE* out;       // screens, prompts, echoes
  std::FILE* err;       // immediate errors
  bool debugMode;
  bool expertMode;
  LineEditor* lineEditor = nullptr;  // reads the keyboard when it is a terminal
};

/// What the driver does after an edit loop.
using EditOutcome = int32_t;
constexpr EditOutcome kOutcomeQuit = 0;
constexpr EditOutcome kOutcomeAbort = -10;
constexpr EditOutcome kOutcomeNext = 1;
constexpr EditOutcome kOutcomePrevious = -1;
constexpr EditOutcome kOutcomeStay = 2;
constexpr EditOutcome kOutcomeSwapBase = 10;  // plus the slot to swap with
constexpr EditOutcome kOutcomeEndOfInput = -20;

constexpr std::size_t kMaxCommandLine = 255;
constexpr std::size_t kMaxStatusLine = 79;

/// The arguments of EXPERT.
constexpr std::array<std::string_view, 2> kExpertArguments = {"ON", "OFF"};

/// The command words, in the order they are tried.
std::vector<std::string_view> commandWords();

bool isKeyboard(const RunState& state);

/// Reads one command line, without its line end, into `line`. Hands over to
/// the keyboard once the script has run out, prompts at the keyboard and
/// echoes script lines. Returns false when the keyboard input has ended.
bool readCommandLine(RunState& state, std::string& line);

/// Runs the edit loop of `record` and returns how it ended. The stats reach
/// the record when the loop ends, BIT changes at once.
EditOutcome editCharacter(RunState& state, CharacterRecord& record);
