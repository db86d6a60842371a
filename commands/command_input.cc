#include "commands/command_input.h"

#include "bitimage/shown_text.h"
#include "commands/line_editor.h"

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

}  // namespace

bool readLine(std::FILE* stream, std::string& line) {
  line.clear();
  while (line.size() < kMaxCommandLine) {
    int c = getLineCharacter(stream);
    if (c == EOF) break;
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  bool gotAny = !line.empty();
  // What follows a NUL character is no part of the command line.
  if (std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  return gotAny;
}

bool readCommandLine(RunState& state, std::string& line) {
  std::FILE* script = state.input.stream;
  if (!isKeyboard(state) && (std::feof(script) || std::ferror(script))) closeScript(state);
  bool edited = isKeyboard(state) && state.lineEditor;
  // The line editor prints the prompt's text itself, after the line feed.
  if (isKeyboard(state)) {
    std::fputc('\n', state.out);
    if (!edited) std::fwrite(kPromptText.data(), 1, kPromptText.size(), state.out);
  }
  std::fflush(state.out);
  bool gotLine = edited ? readEditedLine(*state.lineEditor, line) : readLine(state.input.stream, line);
  if (isKeyboard(state) && !gotLine) return false;
  bool lineFeed = !line.empty() && line.back() == '\n';
  if (lineFeed) line.pop_back();
  // The echo keeps the line's own line feed, which is no character to show.
  if (!isKeyboard(state))
    std::fprintf(state.out, "\nFILE: %s%s\n", shownText(line, state.out).c_str(),
                 lineFeed ? "\n" : "");
  return true;
}
