/*
 * Checks the caret notation by itself, then that shownText uses it for a pseudo-terminal but not
 * for a memory stream or a temporary file.
 */
#include "bitimage/shown_text.h"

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
      {"\xC1\x80", "\xC1\x80"},  // bytes above 0x7F are no control characters here
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(caretNotation(text), shown) << text;
}

TEST(ShownText, OnlyATerminalGetsTheCaretForm) {
  testing_support::CapturedStream memory;
  EXPECT_EQ(shownText("\x1b[2J", memory.get()), "\x1b[2J");
  std::FILE* file = std::tmpfile();
  EXPECT_EQ(shownText("\x07", file), "\x07");
  std::fclose(file);
  testing_support::PseudoTerminal terminal;
  // Skipping comes this late so that the two streams that are no terminals are still checked where
  // no pseudo-terminal can be had.
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_TRUE(isTerminal(terminal.get()));
  EXPECT_EQ(shownText("\x1b[2J", terminal.get()), "^[[2J");
}

}  // namespace
