// Command lines as the edit loop reads them: from the keyboard after the
// prompt, or from the script with an echo, up to 255 characters a line,
// and the hand-over to the keyboard once the script has run out.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/run_state.h"

/// The longest command line; the rest of a longer line is read as the next.
constexpr std::size_t kMaxCommandLine = 255;

/// The prompt at the keyboard, printed after an empty line.
constexpr std::string_view kPromptText = "TAVR> ";

/// Reads up to kMaxCommandLine characters, up to and including the next line
/// feed; a carriage return right before a line feed belongs to the line
/// end, and what follows a NUL is dropped. False when the input ended
/// before any character.
bool readLine(std::FILE* stream, std::string& line);

/// Reads one command line, without its line end, into `line`. Hands over to
/// the keyboard once the script has run out, prompts at the keyboard and
/// echoes script lines. Returns false when the keyboard input has ended.
bool readCommandLine(RunState& state, std::string& line);
