// Text that comes from outside the program (names from the saved game,
// script lines, command-line arguments, paths) as it is written to a
// stream: at a terminal every control character is shown as cat -v shows
// it, so that a planted name cannot drive the terminal; any other stream
// gets every byte as it is.
//
// The control characters are those of ASCII (but the tab) and the bytes
// 0x80 to 0x9F, which some terminals take as controls too (0x9B as the
// start of a control sequence). Where the locale's character set is UTF-8,
// a character of U+00A0 and above passes as it is, while U+0080 to U+009F
// are shown byte by byte; any other byte from 0xA0 up passes as it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// `text` as cat -v shows it: each control character (0x01 to 0x1F but
/// the tab, and 0x7F) as '^' and the character 64 above it ('^[' for ESC,
/// '^?' for 0x7F), and each byte 0x80 to 0x9F as "M-" and the same for the
/// byte 128 below it ('M-^[' for 0x9B). With `utf8`, a valid UTF-8
/// sequence of U+00A0 and above is kept whole, and the two bytes of U+0080
/// to U+009F are both shown ('M-BM-^[' for C2 9B).
std::string caretNotation(std::string_view text, bool utf8 = false);

/// True when the character set of the locale that the environment names
/// (setlocale(LC_CTYPE, "")) is UTF-8. The program's own locale is left
/// as it was.
bool localeIsUtf8();

/// True when `stream` is a terminal.
bool isTerminal(std::FILE* stream);

/// `text` as it may be written to `stream`: in caret notation when the
/// stream is a terminal, unchanged otherwise.
std::string shownText(std::string_view text, std::FILE* stream);
