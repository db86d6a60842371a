/*
 * Prepares text for a message: for a terminal, control characters other than tab become caret
 * notation; any other stream gets the text unchanged.
 */
#include "bitimage/shown_text.h"

#include <unistd.h>

std::string caretNotation(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if ((code >= 0x01 && code <= 0x1F && c != '\t') || code == 0x7F) {
      shown += '^';
      // Flipping 0x40 turns 0x1B into '[' and 0x7F into '?'.
      shown += static_cast<char>(code ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

bool isTerminal(std::FILE* stream) {
  int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

std::string shownText(std::string_view text, std::FILE* stream) {
  return isTerminal(stream) ? caretNotation(text) : std::string(text);
}
