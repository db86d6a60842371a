#include "text/shown_text.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

TEST(ShownText, ControlCharactersInCaretNotation) {
  const std::pair<std::string, std::string> cases[] = {
      {"ELSKAR", "ELSKAR"},
      {"\x1b]0;owned\x07", "^[]0;owned^G"},
      {"a\tb", "a\tb"},
      {"\x01\x1f\x7f", "^A^_^?"},
      {"line\nfeed\r", "line^Jfeed^M"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(caretNotation(text), shown) << text;
    EXPECT_EQ(caretNotation(text, true), shown) << text;
  }
}

// As cat -v shows them: 0x80 to 0x9F with "M-"; from 0xA0 up as they are
// unless the locale is UTF-8, where only whole characters of U+00A0 and up
// pass.
TEST(ShownText, BytesBeyondAsciiAsCatShowsThem) {
  const struct {
    const char* text;
    const char* plain;  // in any other locale
    const char* utf8;   // in a UTF-8 locale
  } cases[] = {
      {"\x9B[2J", "M-^[[2J", "M-^[[2J"},
      {"\x80\x8D\x9F", "M-^@M-^MM-^_", "M-^@M-^MM-^_"},
      {"\xA0\xFF\xE9t\xE9", "\xA0\xFF\xE9t\xE9", "\xA0\xFF\xE9t\xE9"},  // no UTF-8: as they are
      {"\xC2\x9B[2J", "\xC2M-^[[2J", "M-BM-^[[2J"},                  // U+009B
      {"\xC2\x80\xC2\x9F", "\xC2M-^@\xC2M-^_", "M-BM-^@M-BM-^_"},
      {"caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},  // U+00E9, U+00A0
      {"\xE2\x80\x9B", "\xE2M-^@M-^[", "\xE2\x80\x9B"},         // U+201B
      {"\xF0\x9F\x98\x80", "\xF0M-^_M-^XM-^@", "\xF0\x9F\x98\x80"},              // U+1F600
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},         // U+FFFD
      {"\xF4\x8F\xBF\xBF", "\xF4M-^O\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      // Not valid UTF-8: overlong forms, surrogates, past U+10FFFF, cut short.
      {"\xC1\x9B", "\xC1M-^[", "\xC1M-^["},
      {"\xE0\x80\x9B", "\xE0M-^@M-^[", "\xE0M-^@M-^["},
      {"\xED\xA0\x80", "\xED\xA0M-^@", "\xED\xA0M-^@"},
      {"\xF4\x90\x80\x80", "\xF4M-^PM-^@M-^@", "\xF4M-^PM-^@M-^@"},
      {"\xE2\x80", "\xE2M-^@", "\xE2M-^@"},
      {"\xC2", "\xC2", "\xC2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caretNotation(c.text), c.plain) << c.text;
    EXPECT_EQ(caretNotation(c.text, true), c.utf8) << c.text;
  }
}

TEST(ShownText, OnlyATerminalGetsTheCaretForm) {
  testing_support::CapturedStream memory;
  EXPECT_EQ(shownText("\x1b[2J", memory.get()), "\x1b[2J");
  std::FILE* file = std::tmpfile();
  EXPECT_EQ(shownText("\x07", file), "\x07");
  std::fclose(file);
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_TRUE(isTerminal(terminal.get()));
  EXPECT_EQ(shownText("\x1b[2J", terminal.get()), "^[[2J");
}

}  // namespace
