#include "console/line_editor.h"

#include <dirent.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "console/prompt_signals.h"
#include "console/typed_lines.h"
#include "files/descriptor.h"
#include "files/state_folder.h"
#include "text/conversions.h"
#include "text/shown_text.h"

#if defined(TAVRIN_HAVE_LIBEDIT)
#include "console/libedit_calls.h"
#endif

namespace {

constexpr int kTypedLinesKept = 500;

// Whether the word in capitals begins with what was typed, in either case.
bool beginsWith(std::string_view word, std::string_view typed) {
  return word.substr(0, typed.size()) == toUpperCopy(typed);
}

// All one case stays that case; mixed case, or no letter, gives capitals.
bool typedInSmallLetters(std::string_view typed) {
  bool small = false;
  for (char c : typed) {
    if (c >= 'A' && c <= 'Z') return false;
    if (c >= 'a' && c <= 'z') small = true;
  }
  return small;
}

// The words, or a word's arguments, that begin with what was typed.
std::vector<Candidate> matchingWords(std::span<const std::string_view> known,
                                     std::string_view typed) {
  std::vector<Candidate> found;
  bool small = typedInSmallLetters(typed);
  for (std::string_view word : known) {
    if (!beginsWith(word, typed)) continue;
    std::string text(word);
    if (small)
      for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
    found.push_back({text, false});
  }
  return found;
}

// The names in the folder that `typed` names up to its last '/' (the
// working folder without one) that go on from what follows it, each with
// that folder as typed before it; "." and ".." are never offered.
std::vector<Candidate> matchingFiles(std::string_view typed) {
  std::size_t slash = typed.rfind('/');
  std::string folder(slash == std::string_view::npos ? "" : typed.substr(0, slash + 1));
  std::string_view start = typed.substr(folder.size());
  std::vector<Candidate> found;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.empty() ? "." : folder.c_str()),
                                               closedir);
  while (dirent* entry = entries ? readdir(entries.get()) : nullptr) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name.substr(0, start.size()) != start) continue;
    std::string path = folder + std::string(name);
    struct stat info;
    found.push_back({path, stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)});
  }
  return found;
}

}  // namespace

Completions completionsOf(std::string_view beforeCursor, std::span<const CompletedWord> words) {
  std::size_t blank = beforeCursor.find(' ');
  if (blank == std::string_view::npos) {
    std::vector<std::string_view> all;
    for (const CompletedWord& word : words) all.push_back(word.word);
    return {beforeCursor, matchingWords(all, beforeCursor)};
  }
  std::string word = toUpperCopy(beforeCursor.substr(0, blank));
  std::string_view typed = beforeCursor.substr(blank + 1);
  for (const CompletedWord& known : words) {
    if (known.word != word) continue;
    if (known.fileName) {
      // As the command takes it: the blanks and tabs before the name are none of it.
      typed = skipBlanks(typed);
      return {typed, matchingFiles(typed)};
    }
    if (typed.find(' ') != std::string_view::npos) break;
    return {typed, matchingWords(known.arguments, typed)};
  }
  return {typed, {}};
}

std::string completionOf(std::string_view beforeCursor, std::span<const CompletedWord> words) {
  Completions found = completionsOf(beforeCursor, words);
  if (found.candidates.empty()) return "";
  const std::string& first = found.candidates[0].text;
  std::size_t common = first.size();
  for (const Candidate& candidate : found.candidates) {
    std::size_t same = 0;
    while (same < common && same < candidate.text.size() && candidate.text[same] == first[same])
      ++same;
    common = same;
  }
  std::size_t from = std::min(found.typed.size(), common);
  std::string rest = first.substr(from, common - from);
  if (found.candidates.size() == 1) rest += found.candidates[0].folder ? '/' : ' ';
  return rest;
}

std::string completionListing(std::vector<Candidate> candidates, std::size_t width) {
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
  });
  // A file name is text from outside: it must not drive the terminal.
  bool utf8 = localeIsUtf8();
  for (Candidate& candidate : candidates) candidate.text = caretNotation(candidate.text, utf8);
  std::size_t longest = 0;
  for (const Candidate& candidate : candidates) longest = std::max(longest, candidate.text.size());
  std::size_t columns = std::max<std::size_t>(width / (longest + 2), 1);
  std::size_t lines = (candidates.size() + columns - 1) / columns;
  std::string listing = "\n";
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::size_t column = 0; column < columns; ++column) {
      std::size_t at = line + column * lines;
      if (at >= candidates.size()) break;
      const Candidate& candidate = candidates[at];
      listing += (column ? " " : "") + candidate.text + (candidate.folder ? '/' : ' ') +
                 std::string(longest - candidate.text.size(), ' ');
    }
    listing += '\n';
  }
  return listing;
}

Completion completeAt(std::string_view line, std::size_t cursor,
                      std::span<const CompletedWord> words) {
  std::string rest = completionOf(line.substr(0, cursor), words);
  std::string_view after = line.substr(cursor);
  if (after.empty()) return {0, rest};
  if (!rest.empty() && rest.back() == ' ') rest.pop_back();
  std::string_view wordAfter = after.substr(0, after.find(' '));
  std::size_t same = 0;
  while (same < rest.size() && same < wordAfter.size() &&
         toUpperCopy(rest.substr(same, 1)) == toUpperCopy(wordAfter.substr(same, 1)))
    ++same;
  return {same, rest.substr(same)};
}

std::string typedLinesPath(const std::string& stateHome) {
  return stateHome.empty() ? "" : stateHome + '/' + kStateFolderName + "/history";
}

#if defined(TAVRIN_HAVE_LIBEDIT)

struct LineEditor {
  EditLine* edit;
  History* typedLines;
  std::string typedLinesFile;
  const RunState* run;  // whose saved game the typed lines never replace
  std::string prompt;  // NUL-terminated for libedit
  std::vector<CompletedWord> words;
  std::string tabbedLine;    // the line as the last Tab left it,
  std::size_t tabbedAt = 0;  // and the cursor, to know a second Tab
  bool tabbed = false;
  PromptSignals* caught = nullptr;  // while the prompt waits for a line
  bool interrupted = false;         // Ctrl-C threw the line away
};

namespace {

// libedit's calls, loaded when the first line editor opened.
const LibeditCalls& libedit() { return *libeditCalls(); }

LineEditor* editorOf(EditLine* edit) {
  void* data = nullptr;
  libedit().el_get(edit, EL_CLIENTDATA, &data);
  return static_cast<LineEditor*>(data);
}

char* promptText(EditLine* edit) { return editorOf(edit)->prompt.data(); }

// Answers the signals noted at the prompt (see prompt_signals.h): the
// terminal put back before the program stops or ends, set again and the
// line redrawn when it goes on, the editor told of a new size. False for
// Ctrl-C, which throws away the line being typed.
bool answerSignals(LineEditor& editor) {
  for (int signal; (signal = takeNotedSignal()) != 0;) {
    if (signal == SIGINT) {
      editor.interrupted = true;
      return false;
    }
    if (signal == SIGWINCH) {
      libedit().el_resize(editor.edit);
    } else if (signal == SIGCONT) {
      // Set afresh even where libedit believes it still set: the shell may
      // have put the terminal back while the program was stopped.
      libedit().el_set(editor.edit, EL_PREP_TERM, 0);
      libedit().el_set(editor.edit, EL_PREP_TERM, 1);
      libedit().el_set(editor.edit, EL_REFRESH);
    } else {
      libedit().el_set(editor.edit, EL_PREP_TERM, 0);
      std::fflush(stdout);
      takeUsualEffect(signal);
      // Back from SIGTSTP; where it did not stop the program (a process
      // group with no shell to continue it), no SIGCONT comes to do this.
      libedit().el_set(editor.edit, EL_PREP_TERM, 1);
    }
  }
  return true;
}

// One byte from the keyboard, once the signals noted meanwhile are
// answered: 1, or 0 at the end of the input, or -1 (EINTR for Ctrl-C).
int nextByte(LineEditor& editor, char& byte) {
  int fd = fileno(stdin);
  for (;;) {
    if (editor.caught) {
      if (!answerSignals(editor)) {
        errno = EINTR;
        return -1;
      }
      int ready = waitForInput(fd, *editor.caught);
      if (ready < 0) return -1;
      if (ready == 0) continue;
    }
    ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : static_cast<int>(got);
  }
}

// 1 when `count` bytes make a character, 0 when they may yet begin one,
// -1 when they cannot.
int decodeKey(const char* bytes, std::size_t count, wchar_t* key) {
  std::mbstate_t state = {};
  std::size_t size = std::mbrtowc(key, bytes, count, &state);
  if (size == static_cast<std::size_t>(-2)) return 0;
  return size == static_cast<std::size_t>(-1) ? -1 : 1;
}

// libedit reads every key through this, in place of its own reader, so
// that the wait for a key is where the prompt's signals come in. Bytes
// that make no character are dropped as libedit drops them, the last one
// tried afresh as the start of the next.
int readKey(EditLine* edit, wchar_t* key) {
  LineEditor& editor = *editorOf(edit);
  char bytes[MB_LEN_MAX];
  std::size_t count = 0;
  *key = L'\0';
  for (;;) {
    int got = nextByte(editor, bytes[count]);
    if (got <= 0) return got;
    int decoded = decodeKey(bytes, ++count, key);
    if (decoded < 0 && count > 1) {
      bytes[0] = bytes[count - 1];
      count = 1;
      decoded = decodeKey(bytes, count, key);
    }
    if (decoded > 0) return 1;
    if (decoded < 0) count = 0;
    if (count == MB_LEN_MAX) {
      errno = EILSEQ;
      return -1;
    }
  }
}

// Reads one line at the prompt. Ctrl-C there throws away what was typed
// and prompts afresh, as shells do; elsewhere it keeps its usual effect.
const char* readPromptedLine(LineEditor& editor, int& count) {
  PromptSignals caught;
  catchPromptSignals(caught);
  editor.caught = &caught;
  const char* typed = nullptr;
  for (;;) {
    editor.interrupted = false;
    typed = libedit().el_gets(editor.edit, &count);
    if (!editor.interrupted) break;
    std::fputc('\n', stdout);
  }
  editor.caught = nullptr;
  releasePromptSignals(caught);
  return typed;
}

// Past this many completions a second Tab asks before it lists them.
constexpr std::size_t kListingWithoutAsking = 100;

// A second Tab with the line as the first left it lists the completions,
// asking first when there are many, and then shows the line again.
bool listCompletions(EditLine* edit, std::string_view beforeCursor,
                     std::span<const CompletedWord> words) {
  std::vector<Candidate> candidates = completionsOf(beforeCursor, words).candidates;
  if (candidates.size() < 2) return false;
  if (candidates.size() > kListingWithoutAsking) {
    std::fprintf(stdout, "\nDisplay all %zu possibilities? (y or n) ", candidates.size());
    std::fflush(stdout);
    char answer = 0;
    bool shown = libedit().el_getc(edit, &answer) == 1 && answer == 'y';
    if (!shown) {
      std::fputc('\n', stdout);
      return true;
    }
  }
  int columns = 80;
  libedit().el_get(edit, EL_GETTC, "co", &columns);
  std::string listing = completionListing(std::move(candidates), static_cast<std::size_t>(columns));
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  std::fflush(stdout);
  return true;
}

unsigned char completeWord(EditLine* edit, int) {
  LineEditor& editor = *editorOf(edit);
  const LineInfo* info = libedit().el_line(edit);
  std::string_view line(info->buffer, static_cast<std::size_t>(info->lastchar - info->buffer));
  auto cursor = static_cast<std::size_t>(info->cursor - info->buffer);
  bool second = editor.tabbed && line == editor.tabbedLine && cursor == editor.tabbedAt;
  unsigned char done = CC_REFRESH;
  if (second && listCompletions(edit, line.substr(0, cursor), editor.words)) {
    done = CC_REDISPLAY;
  } else {
    Completion completion = completeAt(line, cursor, editor.words);
    if (completion.skipped == 0 && completion.inserted.empty()) done = CC_REFRESH_BEEP;
    if (completion.skipped > 0)
      libedit().el_cursor(edit, static_cast<int>(completion.skipped));
    if (!completion.inserted.empty())
      libedit().el_insertstr(edit, completion.inserted.c_str());
  }
  info = libedit().el_line(edit);
  editor.tabbedLine.assign(info->buffer, static_cast<std::size_t>(info->lastchar - info->buffer));
  editor.tabbedAt = static_cast<std::size_t>(info->cursor - info->buffer);
  editor.tabbed = true;
  return done;
}

// The typed lines as libedit writes it to a file, written first to a file in
// memory (one with a descriptor: libedit sets the permission bits of the
// file it writes) so that the file of typed lines itself is written whole.
std::optional<std::string> typedLinesText(History* entries) {
  Descriptor fd(memfd_create("tavrin-typed-lines", MFD_CLOEXEC));
  if (!fd) return std::nullopt;
  std::FILE* file = fdopen(fd.fd, "w+");
  if (!file) return std::nullopt;
  releaseDescriptor(fd);  // the stream owns it now
  HistEvent event;
  std::optional<std::string> text;
  if (libedit().history(entries, &event, H_SAVE_FP, file) >= 0 && std::fflush(file) == 0) {
    std::rewind(file);
    text.emplace();
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
      text->append(block, got);
    if (std::ferror(file)) text.reset();
  }
  std::fclose(file);
  return text;
}

void saveTypedLines(const LineEditor& editor) {
  if (std::optional<std::string> text = typedLinesText(editor.typedLines))
    writeTypedLines(editor.typedLinesFile, *text, editor.run);
}

}  // namespace

void LineEditorDeleter::operator()(LineEditor* editor) const {
  if (!editor) return;
  libedit().el_end(editor->edit);
  libedit().history_end(editor->typedLines);
  delete editor;
}

bool lineEditingAvailable() { return true; }

LineEditorHandle openLineEditor(const LineEditorSetup& setup) {
  // Without libedit the lines are read the plain way.
  if (!libeditCalls()) return nullptr;
  EditLine* edit = libedit().el_init("tavrin", stdin, stdout, stderr);
  History* entries = libedit().history_init();
  if (!edit || !entries) {
    if (edit) libedit().el_end(edit);
    if (entries) libedit().history_end(entries);
    return nullptr;
  }
  HistEvent event;
  libedit().history(entries, &event, H_SETSIZE, kTypedLinesKept);
  libedit().history(entries, &event, H_SETUNIQUE, 1);
  if (!setup.typedLinesFile.empty() && typedLinesReadable(setup.typedLinesFile))
    libedit().history(entries, &event, H_LOAD, setup.typedLinesFile.c_str());
  LineEditorHandle editor(new LineEditor{edit, entries, setup.typedLinesFile, setup.run,
                                         std::string(setup.prompt), setup.words, {}});
  libedit().el_set(edit, EL_CLIENTDATA, editor.get());
  // The prompt answers its signals itself: libedit's own handlers would
  // pass them on to the whole process group.
  libedit().el_set(edit, EL_SIGNAL, 0);
  libedit().el_set(edit, EL_GETCFN, readKey);
  libedit().el_set(edit, EL_EDITOR, "emacs");
  libedit().el_set(edit, EL_PROMPT, promptText);
  libedit().el_set(edit, EL_HIST, libedit().history, entries);
  // The wide form keeps the static names as they are; the narrow one copies
  // them and never releases the copies.
  libedit().el_wset(edit, EL_ADDFN, L"tavrin-complete", L"Complete a command word",
                    completeWord);
  libedit().el_set(edit, EL_BIND, "^I", "tavrin-complete", nullptr);
  libedit().el_source(edit, nullptr);  // the user's own ~/.editrc, if there is one
  return editor;
}

bool readEditedLine(LineEditor& editor, std::string& line) {
  int count = 0;
  const char* typed = readPromptedLine(editor, count);
  if (!typed || count <= 0) {
    std::fputc('\n', stdout);  // what follows starts on a line of its own
    return false;
  }
  line.assign(typed, static_cast<std::size_t>(count));
  if (line.find_first_not_of(" \t\n") != std::string::npos) {
    HistEvent event;
    libedit().history(editor.typedLines, &event, H_ENTER, typed);
    if (!editor.typedLinesFile.empty()) saveTypedLines(editor);
  }
  return true;
}

#else

struct LineEditor {};

void LineEditorDeleter::operator()(LineEditor* editor) const { delete editor; }
bool lineEditingAvailable() { return false; }
LineEditorHandle openLineEditor(const LineEditorSetup&) { return nullptr; }
bool readEditedLine(LineEditor&, std::string&) { return false; }

#endif
