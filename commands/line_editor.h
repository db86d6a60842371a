// Line editing at the terminal: arrow keys, history across runs and Tab
// completion of the command words, for a keyboard that is a terminal.
// Scripts and piped input never come here.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct LineEditor;
struct LineEditorDeleter {
  void operator()(LineEditor* editor) const;
};
using LineEditorHandle = std::unique_ptr<LineEditor, LineEditorDeleter>;

/// A word that Tab completes, and the words it completes after it.
struct CompletedWord {
  std::string_view word;                        // in capitals
  std::span<const std::string_view> arguments;  // in capitals; may be empty
};

struct RunState;

/// What the caller gives the line editor when it opens it.
struct LineEditorSetup {
  std::string historyPath;  // none when empty
  std::string_view prompt;
  std::vector<CompletedWord> words;
  std::size_t maxLine;            // the longest line handed out at once
  const RunState* run = nullptr;  // whose saved game the history never replaces
};

/// True when this build has line editing.
bool lineEditingAvailable();

/// A line editor on standard input and output, keeping at most 500 lines
/// of history in `setup.historyPath` (see history_file.h). Null without
/// line editing. A history file that cannot be read or written is ignored.
/// The words, the prompt and the run state must outlive the editor.
LineEditorHandle openLineEditor(const LineEditorSetup& setup);

/// Prints the prompt and reads one line of at most `maxLine` characters
/// with its line feed; the rest of a longer line comes with the next calls.
/// Returns false at the end of the input.
bool readEditedLine(LineEditor& editor, std::string& line);

/// $XDG_STATE_HOME/tavrin/history, else ~/.local/state/tavrin/history;
/// empty when neither variable is set. A relative XDG_STATE_HOME counts as
/// not set.
std::string historyFilePath();

/// What Tab adds to the text before the cursor: the rest of the only word
/// (or argument of the word before it) that it begins, followed by a blank;
/// the common rest of several; "" when nothing fits. The rest is in small
/// letters when what was typed of the word is, else in capitals.
std::string completionOf(std::string_view beforeCursor, std::span<const CompletedWord> words);

/// What Tab does: the cursor passes over `skipped` characters, then
/// `inserted` goes in at the cursor.
struct Completion {
  std::size_t skipped;
  std::string inserted;
};

/// Tab with the cursor at `cursor` in `line`: at the end of the line as
/// completionOf says; elsewhere only up to the end of the cursor's word,
/// without a blank, passing over what the word already holds after the
/// cursor rather than typing it twice.
Completion completeAt(std::string_view line, std::size_t cursor,
                      std::span<const CompletedWord> words);
