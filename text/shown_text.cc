#include "text/shown_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

namespace {

struct ByteRange {
  unsigned char low;
  unsigned char high;
};

// The valid UTF-8 sequences (RFC 3629), by their first byte: the range of
// that byte, then those of the bytes after it.
struct Utf8Form {
  ByteRange first;
  ByteRange second;
  int length;
};
constexpr ByteRange kTail = {0x80, 0xBF};
constexpr Utf8Form kUtf8Forms[] = {
    {{0xC2, 0xDF}, kTail, 2},        {{0xE0, 0xE0}, {0xA0, 0xBF}, 3},
    {{0xE1, 0xEC}, kTail, 3},        {{0xED, 0xED}, {0x80, 0x9F}, 3},
    {{0xEE, 0xEF}, kTail, 3},        {{0xF0, 0xF0}, {0x90, 0xBF}, 4},
    {{0xF1, 0xF3}, kTail, 4},        {{0xF4, 0xF4}, {0x80, 0x8F}, 4},
};

bool within(unsigned char byte, ByteRange range) { return byte >= range.low && byte <= range.high; }

// The length of the valid UTF-8 sequence at the start of `text`, 0 when
// none starts there.
std::size_t utf8Length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (const Utf8Form& form : kUtf8Forms) {
    if (!within(byte(0), form.first)) continue;
    auto length = static_cast<std::size_t>(form.length);
    if (text.size() < length || !within(byte(1), form.second)) return 0;
    for (std::size_t i = 2; i < length; ++i)
      if (!within(byte(i), kTail)) return 0;
    return length;
  }
  return 0;
}

// One byte as cat -v shows it: from 0x80 up "M-" and the byte 128 below
// it, a control character as '^' and the character 64 above it.
void appendAsCatShows(std::string& shown, unsigned char code) {
  if (code >= 0x80) {
    shown += "M-";
    code = static_cast<unsigned char>(code - 0x80);
  }
  if (code < 0x20 || code == 0x7F) {
    shown += '^';
    code ^= 0x40;
  }
  shown += static_cast<char>(code);
}

// One byte on its own: a control character as cat -v shows it; the tab,
// NUL and the bytes from 0xA0 up as they are.
void appendShown(std::string& shown, unsigned char code) {
  bool control = (code >= 0x01 && code <= 0x1F && code != '\t') || code == 0x7F ||
                 (code >= 0x80 && code <= 0x9F);
  if (control)
    appendAsCatShows(shown, code);
  else
    shown += static_cast<char>(code);
}

}  // namespace

std::string caretNotation(std::string_view text, bool utf8) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = utf8 ? utf8Length(text.substr(at)) : 0;
    // U+0080 to U+009F, the C1 controls, come as C2 80 to C2 9F.
    bool control = length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
                   static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (control) {
      appendAsCatShows(shown, static_cast<unsigned char>(text[at++]));
      appendAsCatShows(shown, static_cast<unsigned char>(text[at++]));
    } else if (length > 0) {
      shown.append(text.substr(at, length));
      at += length;
    } else {
      appendShown(shown, static_cast<unsigned char>(text[at++]));
    }
  }
  return shown;
}

bool localeIsUtf8() {
  static const bool utf8 = [] {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string before = current ? current : "C";
    bool found = std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, before.c_str());
    return found;
  }();
  return utf8;
}

bool isTerminal(std::FILE* stream) {
  int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

std::string shownText(std::string_view text, std::FILE* stream) {
  return isTerminal(stream) ? caretNotation(text, localeIsUtf8()) : std::string(text);
}
