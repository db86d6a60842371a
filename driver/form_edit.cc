#include "driver/form_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "driver/form_version.h"
#include "files/regular_file.h"
#include "text/shown_text.h"

namespace {

// The usage text keeps its own wording, the doubled "in" at its line
// break included.
constexpr const char* kUsageNameParam =
    "  charname -   the first name of the first character in\n"
    "               in your party (the one in the top left corner)\n";

// At a terminal the usage text points further; a pipe or a file gets it
// as it always was.
void printUsage(std::FILE* err) {
  std::fprintf(err, "\n%stavrin <filename> <charname> [scriptname]\n\nParams:\n%s%s%s\n",
               kUsageLead, kFileParam, kUsageNameParam, kScriptParam);
  if (isTerminal(err)) std::fputs(kTryHelp, err);
}

// At a terminal, after an error that a first word "-debug" led to: that
// word was taken for the saved game's name.
void noteDebugFirst(const char* firstWord, std::FILE* err) {
  if (std::strcmp(firstWord, kDebugOption) == 0 && isTerminal(err)) std::fputs(kDebugLastNote, err);
}

// After an error over a word of the editing form that is an option
// elsewhere or misspelt: "--debug" where "-debug" was likely meant, and,
// at a terminal, "--dry-run", which no editing run takes.
void noteOptionMeant(const char* word, std::FILE* err) {
  if (std::strcmp(word, kDoubleDashDebug) == 0) std::fputs("NOTE: the option is -debug\n", err);
  if (std::strcmp(word, kDryRunOption) == 0 && isTerminal(err)) std::fputs(kDryRunWithNote, err);
}

// At a terminal, after a script not found by a name without a dot: the
// name with the bundled scripts' ending, when that is there.
void noteScriptEnding(const char* argument, std::FILE* err) {
  if (std::strchr(argument, '.') || !isTerminal(err)) return;
  const std::string withEnding = std::string(argument) + ".tvr";
  struct stat info;
  if (stat(withEnding.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  std::fprintf(err, "NOTE: '%s' is there; give the name with its ending\n",
               shownText(withEnding, err).c_str());
}

// Opens a regular file for reading as text; anything else is refused, and
// a FIFO is refused without waiting for a writer.
std::FILE* openScript(const std::string& name) {
  struct stat info;
  Descriptor fd;
  if (openRegularFile(AT_FDCWD, name, O_RDONLY, fd, info)) return nullptr;
  std::FILE* script = fdopen(fd.fd, "r");
  if (script) releaseDescriptor(fd);  // the stream owns it now
  return script;
}

// Opens the script the third argument names and makes it the input.
bool takeScript(const char* argument, RunState& state, EditLine& line) {
  line.scriptName = scriptFileName(argument);
  std::FILE* script = openScript(line.scriptName);
  if (!script) {
    std::fprintf(state.err, "ERROR: could not open script file '%s'\n",
                 shownText(line.scriptName, state.err).c_str());
    noteOptionMeant(argument, state.err);
    noteScriptEnding(argument, state.err);
    return false;
  }
  state.input.stream = script;
  std::fprintf(state.out, "Taking commands from '%s'...\n",
               shownText(line.scriptName, state.out).c_str());
  return true;
}

// <filename> <charname> [<script>] [-debug], after the banner.
bool readEditWords(Words words, RunState& state, EditLine& line) {
  if (!readPartyLine(words, state, line)) return false;
  if (words.size() >= 3 && std::strcmp(words[2], kDebugOption) == 0)
    state.debugMode = true;
  else if (words.size() >= 3 && !takeScript(words[2], state, line))
    return false;
  if (words.size() == 4) {
    if (std::strcmp(words[3], kDebugOption) != 0) {
      std::fprintf(state.err, "ERROR: unexpected command line '%s'\n",
                   shownText(words[3], state.err).c_str());
      noteOptionMeant(words[3], state.err);
      return false;
    }
    state.debugMode = true;
  }
  return true;
}

}  // namespace

std::string scriptFileName(const std::string& argument) {
  return argument.find('.') == std::string::npos ? argument + ".TVR" : argument;
}

void printBanner(std::FILE* out) {
  std::fprintf(out,
               "\nTavrin - The Gorvane Editor\n"
               "Version %s\n"
               "Copyright (c) 2026 the Tavrin authors\n"
               "Free software under the MIT licence; see the LICENSE file.\n"
               "It comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\n"
               "\n",
               kVersion);
}

ExitStatus refuseEditLine(Words words, RunState& state) {
  printUsage(state.err);
  if (!words.empty()) noteDebugFirst(words[0], state.err);
  if (words.size() > 2 && std::strcmp(words.back(), kDryRunOption) == 0 && isTerminal(state.err))
    std::fputs(kDryRunWithNote, state.err);
  return ExitStatus::kFailure;
}

// After an error, a first word "-debug" was likely meant last.
bool readEditLine(FormWords given, RunState& state, EditLine& line) {
  line.debugFirst = std::strcmp(given.words[0], kDebugOption) == 0;
  if (readEditWords(given.words, state, line)) return true;
  noteDebugFirst(given.words[0], state.err);
  return false;
}
