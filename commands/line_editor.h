// Line editing at the terminal: arrow keys, history across runs and Tab
// completion of the command words, for a keyboard that is a terminal.
// Scripts and piped input never come here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct LineEditor;
struct LineEditorDeleter {
  void operator()(LineEditor* editor) const;
};
using LineEditorHandle = std::unique_ptr<LineEditor, LineEditorDeleter>;

/// True when this build has line editing.
bool lineEditingAvailable();

/// A line editor on standard input and output, keeping at most 500 lines
/// of history in `historyPath` (none when empty). Null without line editing.
/// A history file that cannot be read or written is ignored.
LineEditorHandle openLineEditor(const std::string& historyPath);

/// Prints the prompt's "TAVR> " and reads one command line of at most 255
/// characters with its line feed; the rest of a longer line comes with the
/// next calls. Returns false at the end of the input.
bool readEditedLine(LineEditor& editor, std::string& line);

/// $XDG_STATE_HOME/tavrin/history, else ~/.local/state/tavrin/history;
/// empty when neither variable is set.
std::string historyFilePath();

/// What Tab adds to the text before the cursor: the rest of the only
/// command word (or EXPERT argument) it begins, followed by a blank, in the
/// letter case typed; the common rest of several; "" when nothing fits.
std::string completionOf(std::string_view beforeCursor);
