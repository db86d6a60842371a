#include "commands/command_input.h"

#include "console/line_editor.h"
#include "console/strict_run.h"
#include "text/shown_text.h"

namespace {

// The text-mode line of the C library made real on every platform: a
// carriage return right before a line feed belongs to the line end.
int getLineCharacter(std::FILE* stream) {
  int c = std::getc(stream);
  if (c != '\r') return c;
  int following = std::getc(stream);
  if (following == '\n') return '\n';
  if (following != EOF) std::ungetc(following, stream);
  return c;
}

// The characters of a line past kMaxCommandLine are counted, never kept:
// a line of any length costs no more memory than a command line.
void keepCharacter(InputLine& line, char c) {
  if (line.text.size() < kMaxCommandLine)
    line.text += c;
  else
    line.tooLong = true;
}

// A line that the line editor read whole, with its line feed.
void takeEditedLine(std::string_view typed, InputLine& line) {
  line = {};
  line.lineFeed = !typed.empty() && typed.back() == '\n';
  if (line.lineFeed) typed.remove_suffix(1);
  for (char c : typed) keepCharacter(line, c);
}

// The echo of a script line: the line as read with its line feed, but
// nothing from a NUL on; of a line too long, its first characters and
// "..." in place of the rest, then its line feed.
void echoLine(std::FILE* out, const InputLine& line) {
  std::string_view text(line.text.c_str());
  bool lineFeed = line.lineFeed && (line.tooLong || text.size() == line.text.size());
  std::fprintf(out, "\nFILE: %s%s%s\n", shownText(text, out).c_str(), line.tooLong ? "..." : "",
               lineFeed ? "\n" : "");
}

}  // namespace

bool readLine(std::FILE* stream, InputLine& line) {
  line = {};
  bool gotAny = false;
  for (int c = getLineCharacter(stream); c != EOF; c = getLineCharacter(stream)) {
    gotAny = true;
    if (c == '\n') {
      line.lineFeed = true;
      break;
    }
    keepCharacter(line, static_cast<char>(c));
  }
  return gotAny;
}

bool readCommandLine(RunState& state, InputLine& line) {
  std::FILE* script = state.input.stream;
  bool scriptEnded = !isKeyboard(state) && (std::feof(script) || std::ferror(script));
  // A strict run's script is all its input.
  if (scriptEnded && state.strict) return false;
  if (scriptEnded) closeScript(state);
  bool edited = isKeyboard(state) && state.lineEditor;
  // The line editor prints the prompt's text itself, after the line feed.
  if (isKeyboard(state)) {
    std::fputc('\n', state.out);
    if (!edited) std::fwrite(kPromptText.data(), 1, kPromptText.size(), state.out);
  }
  std::fflush(state.out);
  bool gotLine = false;
  if (edited) {
    std::string typed;
    gotLine = readEditedLine(*state.lineEditor, typed);
    takeEditedLine(typed, line);
  } else {
    gotLine = readLine(state.input.stream, line);
  }
  if ((isKeyboard(state) || state.strict) && !gotLine) return false;
  if (state.strict) ++state.strict->lineNumber;
  if (!isKeyboard(state)) echoLine(state.out, line);
  // What follows a NUL character is no part of the command line.
  if (std::size_t nul = line.text.find('\0'); nul != std::string::npos) line.text.resize(nul);
  return true;
}
