#include "commands/command_input.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

using testing_support::CapturedStream;
using testing_support::streamOver;

namespace {

// A line as read, written as its text, then "\n" when it ended with a line
// feed and "..." when it was too long.
std::string described(const InputLine& line) {
  return line.text + (line.lineFeed ? "\n" : "") + (line.tooLong ? "..." : "");
}

TEST(CommandInput, LinesAreReadWholeUpToTheirLineFeed) {
  const std::string x255(255, 'x');
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"A=5\r\nQUIT\n", {"A=5\n", "QUIT\n"}},
      {"A\rB\n\r", {"A\rB\n", "\r"}},  // a carriage return elsewhere stays
      {"QUIT", {"QUIT"}},
      {std::string("AB\0CD\nQUIT\n", 11), {std::string("AB\0CD\n", 6), "QUIT\n"}},
      {"", {}},
      // 255 characters are a command line, whatever ends them.
      {x255 + "\nQUIT\n", {x255 + "\n", "QUIT\n"}},
      {x255 + "\r\nQUIT", {x255 + "\n", "QUIT"}},
      {x255, {x255}},
      // One more, a NUL or a carriage return included, and the whole line
      // is read, its first 255 characters kept.
      {x255 + "x\nQUIT\n", {x255 + "\n...", "QUIT\n"}},
      {x255 + "\r\r\nA", {x255 + "\n...", "A"}},
      {x255 + "\r", {x255 + "..."}},
      {std::string(256, '\0') + "\n", {std::string(255, '\0') + "\n..."}},
      {"A=1" + std::string(100000, ' ') + "\nB=2\n",
       {"A=1" + std::string(252, ' ') + "\n...", "B=2\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    std::FILE* stream = streamOver(c.input);
    std::vector<std::string> lines;
    InputLine line;
    while (readLine(stream, line)) lines.push_back(described(line));
    std::fclose(stream);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(CommandInput, TheEchoOfALineTooLongEndsWithDots) {
  const std::string x255(255, 'x');
  const std::string script = x255 + "yz\n" + std::string("AB\0CD\n", 6) + std::string("AB\0", 3) +
                             x255 + "\n" + "Q" + x255;
  CapturedStream out;
  RunState state{.input = {streamOver(script)}, .keyboard = stdin, .out = out.get(), .err = stderr};
  std::vector<std::string> lines;
  for (InputLine line; lines.size() < 4 && readCommandLine(state, line);)
    lines.push_back(described(line));
  closeScript(state);
  // What follows a NUL is no part of the line, nor of its echo; the dots
  // and the line feed of a line too long are the echo's own.
  EXPECT_EQ(lines, (std::vector<std::string>{x255 + "\n...", "AB\n", "AB\n...",
                                             "Q" + x255.substr(1) + "..."}));
  EXPECT_EQ(out.text(), "\nFILE: " + x255 + "...\n\n" + "\nFILE: AB\n" + "\nFILE: AB...\n\n" +
                            "\nFILE: Q" + x255.substr(1) + "...\n");
}

TEST(CommandInput, PromptsAtTheKeyboardAndEchoesTheScript) {
  CapturedStream out;
  std::FILE* keyboard = streamOver("QUIT\n");
  RunState state{.input = {streamOver("A=1\n")}, .keyboard = keyboard,
                 .out = out.get(), .err = stderr};
  InputLine line;
  ASSERT_TRUE(readCommandLine(state, line));
  EXPECT_EQ(line.text, "A=1");
  ASSERT_TRUE(readCommandLine(state, line));  // the end of the script, not yet seen
  EXPECT_EQ(line.text, "");
  ASSERT_TRUE(readCommandLine(state, line));  // now the keyboard
  EXPECT_EQ(line.text, "QUIT");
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
    RunState state{.input = {streamOver("A=\x1b[2J\r\nB\x07")}, .keyboard = stdin,
                   .out = out, .err = stderr};
    InputLine line;
    ASSERT_TRUE(readCommandLine(state, line));
    EXPECT_EQ(line.text, "A=\x1b[2J");  // the line itself stays as it was read
    ASSERT_TRUE(readCommandLine(state, line));
    EXPECT_EQ(line.text, "B\x07");
    closeScript(state);
  }
  EXPECT_EQ(terminal.text(), "\nFILE: A=^[[2J\n\n\nFILE: B^G\n");
  EXPECT_EQ(memory.text(), "\nFILE: A=\x1b[2J\n\n\nFILE: B\x07\n");
}

}  // namespace
