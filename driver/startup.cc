#include "driver/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <span>

#include "bits/bit_image.h"
#include "commands/command_table.h"
#include "commands/help.h"
#include "driver/party_apply.h"
#include "driver/party_diff.h"
#include "driver/party_history.h"
#include "driver/party_json.h"
#include "driver/party_loop.h"
#include "driver/party_restore.h"
#include "records/locator.h"
#include "text/conversions.h"
#include "os/regular_file.h"
#include "text/shown_text.h"

namespace {

constexpr const char* kDebugOption = "-debug";
constexpr const char* kDryRunOption = "--dry-run";
constexpr const char* kVersion = "0.1 BETA";
// What a user may have meant by "-debug" in the third or fourth place.
constexpr const char* kDoubleDashDebug = "--debug";

// The arguments as the usage text and --help describe them. The usage text
// keeps its own wording, the doubled "in" at its line break included.
constexpr const char* kFileParam = "  filename -   path to Velmoor saved game file\n";
constexpr const char* kUsageNameParam =
    "  charname -   the first name of the first character in\n"
    "               in your party (the one in the top left corner)\n";
constexpr const char* kNameParam =
    "  charname -   the first name of the first character in\n"
    "               your party (the one in the top left corner)\n";
constexpr const char* kScriptParam =
    "  scriptname - file to take commands from instead of keyboard\n";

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

constexpr const char* kUsageLead = "USAGE: ";
constexpr const char* kTryHelp = "Try 'tavrin --help' for all the forms.\n";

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

// The usage text of the editing form, with what the words suggest.
std::optional<ExitStatus> refuseWithUsage(std::span<const char* const> words, RunState& state) {
  printUsage(state.err);
  if (!words.empty()) noteDebugFirst(words[0], state.err);
  if (words.size() > 2 && std::strcmp(words.back(), kDryRunOption) == 0 && isTerminal(state.err))
    std::fputs(kDryRunWithNote, state.err);
  return ExitStatus::kFailure;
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

// The words after a form's option (after the program's name for the
// editing form), which its reader puts into the command line. Only the
// editing form's reader can fail, after saying why.
using Words = std::span<const char* const>;
using FormReader = bool (*)(Words words, RunState& state, CommandLine& commandLine);

// Whether the name `given`, in capitals as `searched`, can find a party;
// says why not when it cannot. The search would take such a name to the
// first clear bits of the file, where no party is, and a save would write
// into them.
bool nameFindsAParty(const std::string& given, const std::string& searched, RunState& state) {
  if (!nameHoldsNoCode(searched)) return true;
  std::fprintf(state.err, "ERROR: the name '%s' holds no letter, so no party can be found by it\n",
               shownText(given, state.err).c_str());
  return false;
}

// The leader's name as given and as searched for; false, after saying why,
// for a name that finds no party.
bool takeLeaderName(const char* argument, RunState& state, CommandLine& commandLine) {
  commandLine.leaderNameGiven = argument;
  commandLine.leaderName = toUpperCopy(argument);
  return nameFindsAParty(commandLine.leaderNameGiven, commandLine.leaderName, state);
}

// <filename>
bool readGame(Words words, RunState&, CommandLine& commandLine) {
  commandLine.savePath = words[0];
  return true;
}

// <filename> <charname>
bool readGameAndLeader(Words words, RunState& state, CommandLine& commandLine) {
  return takeLeaderName(words[1], state, commandLine) && readGame(words, state, commandLine);
}

// <filename> <charname> <document>
bool readApplyLine(Words words, RunState& state, CommandLine& commandLine) {
  commandLine.documentName = words[2];
  return readGameAndLeader(words, state, commandLine);
}

// <filename> [<n>]; without a number the run says that no copy is named.
bool readRestoreLine(Words words, RunState& state, CommandLine& commandLine) {
  if (words.size() == 2) commandLine.copyNumber = words[1];
  return readGame(words, state, commandLine);
}

// <oldfile> <newfile> <charname> [<newcharname>]; without a name of its
// own the new file's party is found by the old one's.
bool readDiffLine(Words words, RunState& state, CommandLine& commandLine) {
  commandLine.savePath = words[0];
  commandLine.newPath = words[1];
  if (!takeLeaderName(words[2], state, commandLine)) return false;
  commandLine.newLeaderNameGiven = words[words.size() == 4 ? 3 : 2];
  commandLine.newLeaderName = toUpperCopy(commandLine.newLeaderNameGiven);
  return nameFindsAParty(commandLine.newLeaderNameGiven, commandLine.newLeaderName, state);
}

// Opens the script the third argument names and makes it the input.
bool takeScript(const char* argument, RunState& state, CommandLine& commandLine) {
  commandLine.scriptName = scriptFileName(argument);
  std::FILE* script = openScript(commandLine.scriptName);
  if (!script) {
    std::fprintf(state.err, "ERROR: could not open script file '%s'\n",
                 shownText(commandLine.scriptName, state.err).c_str());
    noteOptionMeant(argument, state.err);
    noteScriptEnding(argument, state.err);
    return false;
  }
  state.input.stream = script;
  std::fprintf(state.out, "Taking commands from '%s'...\n",
               shownText(commandLine.scriptName, state.out).c_str());
  return true;
}

// <filename> <charname> [<script>] [-debug], after the banner.
bool readEditWords(Words words, RunState& state, CommandLine& commandLine) {
  if (!readGameAndLeader(words, state, commandLine)) return false;
  if (words.size() >= 3 && std::strcmp(words[2], kDebugOption) == 0)
    state.debugMode = true;
  else if (words.size() >= 3 && !takeScript(words[2], state, commandLine))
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

// The same, and what a first word "-debug" led to.
bool readEditLine(Words words, RunState& state, CommandLine& commandLine) {
  commandLine.debugFirst = std::strcmp(words[0], kDebugOption) == 0;
  if (readEditWords(words, state, commandLine)) return true;
  noteDebugFirst(words[0], state.err);
  return false;
}

// <filename> <charname> <scriptname> [-debug], as the editing form reads
// them after the banner, but with a script always: an option of this form
// in the script's place is named, rather than looked for as a script.
bool readStrictLine(Words words, RunState& state, CommandLine& commandLine) {
  for (const char* option : {kDebugOption, kDryRunOption}) {
    if (std::strcmp(words[2], option) != 0) continue;
    std::fprintf(state.err, "ERROR: --strict takes a script before %s\n", option);
    return false;
  }
  printBanner(state.out);
  commandLine.strict = true;
  return readEditLine(words, state, commandLine);
}

// The --backups runs, with and without what putting each copy back would
// change.
ExitStatus listBackups(const CommandLine& commandLine, RunState& state) {
  return printBackupList(commandLine, state, BackupListing::kCopies);
}

ExitStatus listBackupsWithChanges(const CommandLine& commandLine, RunState& state) {
  return printBackupList(commandLine, state, BackupListing::kCopiesAndChanges);
}

ExitStatus answerHelp(const CommandLine&, RunState& state);

ExitStatus answerVersion(const CommandLine&, RunState& state) {
  std::fprintf(state.out, "tavrin %s\n", kVersion);
  return ExitStatus::kSuccess;
}

// What the last of a form's most words may be.
enum class LastWord {
  kAny,
  kDryRun,  // --dry-run only, which makes the run a dry run
};

// The program's forms. A form is one row: its option (none for editing,
// the form of every command line whose first argument is no option), what
// follows the option in --help's usage, what --help says of it, how many
// words may follow the option, its reader and its run. An option may have
// two rows, told apart by the count of words; --help gives the first.
// A count of words not in an option's rows, or not in the editing row,
// gives the usage text.
struct Form {
  const char* option;         // nullptr: the editing form
  const char* synopsis;       // "": the form is the option alone; nullptr: told by the row before
  const char* about = "";     // --help's lines after the option's name; empty or nullptr: none
  std::size_t fewest;         // words after the option
  std::size_t most;
  LastWord last = LastWord::kAny;  // what the last of the most words may be
  FormReader read = nullptr;  // nullptr: the form takes no words
  FormRun run;
};

constexpr Form kForms[] = {
    {.option = nullptr,
     .synopsis = "<filename> <charname> [scriptname] [-debug]",
     .fewest = 2,
     .most = 4,
     .read = readEditLine,
     .run = runPartyLoop},
    {.option = "--json",
     .synopsis = "<filename> <charname>",
     .about = "print the party as JSON on standard output; nothing is\n"
              "               written to the saved game\n",
     .fewest = 2,
     .most = 2,
     .read = readGameAndLeader,
     .run = printPartyJson},
    {.option = "--apply",
     .synopsis = "<filename> <charname> <document> [--dry-run]",
     .about = "write the party of a document as --json prints it (from\n"
              "               standard input for -) into the saved game, listing the\n"
              "               changes as CHANGES does; --dry-run lists them only\n",
     .fewest = 3,
     .most = 4,
     .last = LastWord::kDryRun,
     .read = readApplyLine,
     .run = applyPartyDocument},
    {.option = "--backups",
     .synopsis = "<filename> [charname]",
     .about = "list the copies of the saved game that earlier saves kept,\n"
              "               newest first and numbered; with charname, under each copy\n"
              "               what putting it back would change in the party as CHANGES\n"
              "               lists it: tavrin --backups game.sav elskar\n",
     .fewest = 1,
     .most = 1,
     .read = readGame,
     .run = listBackups},
    {.option = "--backups",
     .synopsis = nullptr,
     .about = nullptr,
     .fewest = 2,
     .most = 2,
     .read = readGameAndLeader,
     .run = listBackupsWithChanges},
    {.option = "--restore",
     .synopsis = "<filename> <n> [--dry-run]",
     .about = "put copy n of the --backups list back as the saved game,\n"
              "               saved as QUIT saves, so that restoring again undoes it;\n"
              "               --dry-run says which copy only: tavrin --restore game.sav 2\n",
     .fewest = 1,
     .most = 3,
     .last = LastWord::kDryRun,
     .read = readRestoreLine,
     .run = restoreCopy},
    {.option = "--diff",
     .synopsis = "<oldfile> <newfile> <charname> [newcharname]",
     .about = "list what changed from the party of oldfile to that of\n"
              "               newfile as CHANGES does, and whether bits outside it differ;\n"
              "               newcharname finds the party in newfile when the leader\n"
              "               changed; exits with 0 when nothing differs, 1 when something\n"
              "               does: tavrin --diff game.bak game.sav elskar shows what the\n"
              "               last save changed\n",
     .fewest = 3,
     .most = 4,
     .read = readDiffLine,
     .run = printPartyDiff},
    {.option = "--strict",
     .synopsis = "<filename> <charname> <scriptname> [-debug] [--dry-run]",
     .about = "run the script as the editing form does, but stop with\n"
              "               nothing saved at the first line that gets an error,\n"
              "               naming it, or at the end of a script without QUIT or\n"
              "               ABORT; --dry-run saves nothing at QUIT, so that a build\n"
              "               job can check a script: tavrin --strict game.sav elskar\n"
              "               fix.tvr --dry-run\n",
     .fewest = 3,
     .most = 4,
     .last = LastWord::kDryRun,
     .read = readStrictLine,
     .run = runPartyLoop},
    {.option = "--strict",
     .synopsis = nullptr,
     .about = nullptr,
     .fewest = 4,
     .most = 5,
     .last = LastWord::kDryRun,
     .read = readStrictLine,
     .run = runPartyLoop},
    {.option = "--help", .synopsis = "", .fewest = 0, .most = 0, .run = answerHelp},
    {.option = "--version", .synopsis = "", .fewest = 0, .most = 0, .run = answerVersion},
};
constexpr const Form& kEditingForm = kForms[0];

// The row of `form`'s option that --help gives.
const Form& firstRowOf(const Form& form) {
  for (const Form& row : kForms)
    if (row.option && form.option && std::strcmp(row.option, form.option) == 0) return row;
  return form;
}

// A form's own line of --help's usage: the program's name, the option and
// what follows it.
std::string usageLine(const Form& form) {
  const Form& row = firstRowOf(form);
  std::string line = "tavrin";
  if (row.option) line += std::string(" ") + row.option;
  if (*row.synopsis) line += std::string(" ") + row.synopsis;
  return line;
}

// The forms as --help's usage lines give them, the options alone joined on
// the last line.
void printForms(std::FILE* out) {
  std::fprintf(out, "%s%s\n", kUsageLead, usageLine(kEditingForm).c_str());
  for (const Form& form : kForms)
    if (form.option && form.synopsis && *form.synopsis)
      std::fprintf(out, "       %s\n", usageLine(form).c_str());
  const char* separator = "       tavrin ";
  for (const Form& form : kForms) {
    if (!form.option || !form.synopsis || *form.synopsis) continue;
    std::fprintf(out, "%s%s", separator, form.option);
    separator = " | ";
  }
  std::fputs("\n", out);
}

ExitStatus answerHelp(const CommandLine&, RunState& state) {
  std::FILE* out = state.out;
  printForms(out);
  std::fprintf(out,
               "\n"
               "Edits the party of a Velmoor saved game; QUIT saves, keeping the old file\n"
               "as the backup, and ABORT writes nothing.\n\n"
               "Params:\n%s%s%s"
               "               (\".TVR\" is appended to a name without a dot)\n"
               "  -debug -     print where each party record begins\n",
               kFileParam, kNameParam, kScriptParam);
  for (const Form& form : kForms)
    if (form.option && form.about && *form.about)
      std::fprintf(out, "  %-13s%s", (std::string(form.option) + " -").c_str(), form.about);
  printLongHelp(out, commandTable());
  return ExitStatus::kSuccess;
}

// Whether `form` takes `words` after its option.
bool takes(const Form& form, Words words) {
  if (words.size() < form.fewest || words.size() > form.most) return false;
  return form.last == LastWord::kAny || words.size() < form.most ||
         std::strcmp(words.back(), kDryRunOption) == 0;
}

// The row of `option` that takes `words`; `known` is the first row of
// that option, when there is one.
const Form* formOf(const char* option, Words words, const Form*& known) {
  known = nullptr;
  for (const Form& form : kForms) {
    if (!form.option || std::strcmp(form.option, option) != 0) continue;
    if (!known) known = &form;
    if (takes(form, words)) return &form;
  }
  return nullptr;
}

// A wrong count of words after an option: that form's own usage line, and
// at a terminal where to read more.
std::optional<ExitStatus> refuseWithFormUsage(const Form& form, std::FILE* err) {
  std::fprintf(err, "%s%s\n", kUsageLead, usageLine(form).c_str());
  if (isTerminal(err)) std::fputs(kTryHelp, err);
  return ExitStatus::kFailure;
}

// The one way a command line is read once its form is known.
std::optional<ExitStatus> readForm(const Form& form, Words words, RunState& state,
                                   CommandLine& commandLine) {
  commandLine.dryRun = form.last == LastWord::kDryRun && words.size() == form.most;
  if (commandLine.dryRun) words = words.first(words.size() - 1);
  if (form.read && !form.read(words, state, commandLine)) return ExitStatus::kFailure;
  commandLine.run = form.run;
  return std::nullopt;
}

}  // namespace

std::string scriptFileName(const std::string& argument) {
  return argument.find('.') == std::string::npos ? argument + ".TVR" : argument;
}

std::optional<ExitStatus> startUp(int argc, const char* const* argv, RunState& state,
                                  CommandLine& commandLine) {
  Words arguments(argv + 1, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (!arguments.empty()) {
    const Form* known = nullptr;
    const Form* form = formOf(arguments[0], arguments.subspan(1), known);
    if (form) return readForm(*form, arguments.subspan(1), state, commandLine);
    if (known) return refuseWithFormUsage(*known, state.err);
    // A saved game whose name begins so is given as ./--name.
    if (std::strncmp(arguments[0], "--", 2) == 0) {
      std::fprintf(state.err, "ERROR: unknown option '%s'; tavrin --help lists them\n",
                   shownText(arguments[0], state.err).c_str());
      if (std::strcmp(arguments[0], kDoubleDashDebug) == 0 && isTerminal(state.err))
        std::fputs("NOTE: the option is -debug, after the other words\n", state.err);
      return ExitStatus::kFailure;
    }
  }
  printBanner(state.out);
  if (!takes(kEditingForm, arguments)) return refuseWithUsage(arguments, state);
  return readForm(kEditingForm, arguments, state, commandLine);
}
