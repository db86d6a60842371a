// Line editing at the terminal: arrow keys, the typed lines kept across
// runs and Tab completion of the command words, for a keyboard that is a terminal.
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

/// A word that Tab completes, and what it completes after it.
struct CompletedWord {
  std::string_view word;                        // in capitals
  std::span<const std::string_view> arguments;  // in capitals; may be empty
  bool fileName = false;  // the rest of the line is a file name, taken literally
};

struct RunState;

/// What the caller gives the line editor when it opens it.
struct LineEditorSetup {
  std::string typedLinesFile;  // none when empty
  std::string_view prompt;
  std::vector<CompletedWord> words;
  const RunState* run = nullptr;  // whose saved game the typed lines never replace
};

/// True when this build has line editing.
bool lineEditingAvailable();

/// A line editor on standard input and output, keeping at most 500 typed
/// lines in `setup.typedLinesFile` (see typed_lines.h). Null without line
/// editing. A file of typed lines that cannot be read or written is ignored.
/// The words, the prompt and the run state must outlive the editor.
LineEditorHandle openLineEditor(const LineEditorSetup& setup);

/// Prints the prompt and reads one line, whole, with its line feed.
/// Returns false at the end of the input.
bool readEditedLine(LineEditor& editor, std::string& line);

/// The typed lines' file in the program's state folder below the base
/// folder for state `stateHome` (as the run's world gives it): "tavrin/history"
/// there; empty where there is no base folder.
std::string typedLinesPath(const std::string& stateHome);

/// One way to complete what was typed, whole, as Tab would put it.
struct Candidate {
  std::string text;
  bool folder = false;  // a file name that names a folder
};

/// What Tab may complete in the text before the cursor: the command word,
/// the argument of the word before it, or the file name after a word that
/// takes one (the rest of the line past its blanks, blanks and all, without
/// any escapes). Words come in small letters when what was typed of them is,
/// else in capitals; file names as they are, from the folder typed.
struct Completions {
  std::string_view typed;  // what the candidates complete
  std::vector<Candidate> candidates;
};
Completions completionsOf(std::string_view beforeCursor, std::span<const CompletedWord> words);

/// What Tab adds to the text before the cursor: the rest of the only
/// completion, followed by a blank ('/' after a folder); the common rest of
/// several; "" when nothing fits.
std::string completionOf(std::string_view beforeCursor, std::span<const CompletedWord> words);

/// What a second Tab prints as the line editor's own listing does: a line
/// feed, then the candidates sorted without regard to case, down as many
/// columns of the longest one's width and two more as `width` takes, each
/// followed by '/' for a folder and a blank otherwise; control characters
/// in caret notation.
std::string completionListing(std::vector<Candidate> candidates, std::size_t width);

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
