// Command lines as the edit loop reads them: from the keyboard after the
// prompt, or from the script with an echo, up to 255 characters a line,
// and the hand-over to the keyboard once the script has run out. A longer
// line is read whole and carried out not at all, so that no tail of it can
// run as a command of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "run/run_state.h"

/// The longest command line.
constexpr std::size_t kMaxCommandLine = 255;

/// The prompt at the keyboard, printed after an empty line.
constexpr std::string_view kPromptText = "TAVR> ";

/// What the next screen says after a line longer than kMaxCommandLine.
constexpr std::string_view kLongLineMessage = "ERROR: line of more than 255 characters ignored";

/// One line of input without its line end.
struct InputLine {
  std::string text;  // at most kMaxCommandLine characters: the first of a longer line
  bool lineFeed;     // it ended with a line feed, not with the end of the input
  bool tooLong;      // it held more than kMaxCommandLine characters, NULs included
};

/// Reads one line whole, up to and including the next line feed; a carriage
/// return right before a line feed belongs to the line end. The text keeps
/// its NUL characters. False when the input ended before any character.
bool readLine(std::FILE* stream, InputLine& line);

/// Reads one command line into `line`. Hands over to the keyboard once the
/// script has run out, prompts at the keyboard and echoes script lines.
/// What follows a NUL is no part of the command line. Returns false when
/// the keyboard input has ended, or in a strict run the script.
bool readCommandLine(RunState& state, InputLine& line);
