#include "commands/command_input.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

using testing_support::CapturedStream;
using testing_support::streamOver;

namespace {

TEST(CommandInput, LinesEndAtTheirLineFeedOrAfter255Characters) {
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"A=5\r\nQUIT\n", {"A=5\n", "QUIT\n"}},
      {"A\rB\n\r", {"A\rB\n", "\r"}},  // a carriage return elsewhere stays
      {"QUIT", {"QUIT"}},
      {std::string("AB\0CD\nQUIT\n", 11), {"AB", "QUIT\n"}},
      {std::string(300, 'x') + "\n", {std::string(255, 'x'), std::string(45, 'x') + "\n"}},
      {std::string(255, 'y') + "\n", {std::string(255, 'y'), "\n"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    std::FILE* stream = streamOver(c.input);
    std::vector<std::string> lines;
    std::string line;
    while (readLine(stream, line)) lines.push_back(line);
    std::fclose(stream);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(CommandInput, PromptsAtTheKeyboardAndEchoesTheScript) {
  CapturedStream out;
  std::FILE* keyboard = streamOver("QUIT\n");
  RunState state{{streamOver("A=1\n")}, keyboard, out.get(), stderr, false, false};
  std::string line;
  ASSERT_TRUE(readCommandLine(state, line));
  EXPECT_EQ(line, "A=1");
  ASSERT_TRUE(readCommandLine(state, line));  // the end of the script, not yet seen
  EXPECT_EQ(line, "");
  ASSERT_TRUE(readCommandLine(state, line));  // now the keyboard
  EXPECT_EQ(line, "QUIT");
  EXPECT_TRUE(isKeyboard(state));
  EXPECT_FALSE(readCommandLine(state, line));
  EXPECT_EQ(out.text(), "\nFILE: A=1\n\n\nFILE: \n\n" + std::string(kPromptText) + "\n" +
                            std::string(kPromptText));
  std::fclose(keyboard);
}

TEST(CommandInput, TheEchoShowsControlCharactersAtATerminal) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  CapturedStream memory;
  for (std::FILE* out : {terminal.get(), memory.get()}) {
    RunState state{{streamOver("A=\x1b[2J\r\nB\x07")}, stdin, out, stderr, false, false};
    std::string line;
    ASSERT_TRUE(readCommandLine(state, line));
    EXPECT_EQ(line, "A=\x1b[2J");  // the line itself stays as it was read
    ASSERT_TRUE(readCommandLine(state, line));
    EXPECT_EQ(line, "B\x07");
    closeScript(state);
  }
  EXPECT_EQ(terminal.text(), "\nFILE: A=^[[2J\n\n\nFILE: B^G\n");
  EXPECT_EQ(memory.text(), "\nFILE: A=\x1b[2J\n\n\nFILE: B\x07\n");
}

}  // namespace
