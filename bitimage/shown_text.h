// Text that comes from outside the program (names from the saved game,
// script lines, command-line arguments, paths) as it is written to a
// stream: at a terminal every control character is shown in caret
// notation, as cat -v shows it, so that a planted name cannot drive the
// terminal; any other stream gets every byte as it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// `text` with each control character (0x01 to 0x1F but the tab, and
/// 0x7F) written as '^' and the character 64 above it ('^[' for ESC, '^?'
/// for 0x7F).
std::string caretNotation(std::string_view text);

/// True when `stream` is a terminal.
bool isTerminal(std::FILE* stream);

/// `text` as it may be written to `stream`: in caret notation when the
/// stream is a terminal, unchanged otherwise.
std::string shownText(std::string_view text, std::FILE* stream);
