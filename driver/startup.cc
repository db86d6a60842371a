#include "driver/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bits/bit_image.h"
#include "commands/command_table.h"
#include "commands/help.h"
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

// At a terminal the usage text points further; a pipe or a file gets it
// as it always was.
void printUsage(std::FILE* err) {
  std::fprintf(err, "\nUSAGE: tavrin <filename> <charname> [scriptname]\n\nParams:\n%s%s%s\n",
               kFileParam, kUsageNameParam, kScriptParam);
  if (isTerminal(err)) std::fputs("Try 'tavrin --help' for all the forms.\n", err);
}

std::optional<ExitStatus> refuseWithUsage(RunState& state) {
  printUsage(state.err);
  return ExitStatus::kFailure;
}

// After an error over a word "--debug" where "-debug" was likely meant.
void noteDebugOption(const char* word, std::FILE* err) {
  if (std::strcmp(word, kDoubleDashDebug) == 0) std::fputs("NOTE: the option is -debug\n", err);
}

// Opens a regular file for reading as text; anything else is refused, and
// a FIFO is refused without waiting for a writer.
std::FILE* openScript(const std::string& name) {
  struct stat info;
  Descriptor fd = openRegularFile(AT_FDCWD, name, O_RDONLY, info);
  if (!fd) return nullptr;
  std::FILE* script = fdopen(fd.fd, "r");
  if (script) releaseDescriptor(fd);  // the stream owns it now
  return script;
}

// Each form but the editing one reads the whole command line, its option
// first, and ends the run (with a status) or lets it go on (with nothing).
using FormReader = std::optional<ExitStatus> (*)(int argc, const char* const* argv,
                                                 RunState& state, CommandLine& commandLine);

// The leader's name as given and as searched for.
void takeLeaderName(const char* argument, CommandLine& commandLine) {
  commandLine.leaderNameGiven = argument;
  commandLine.leaderName = toUpperCopy(argument);
}

// --json <filename> <charname>
std::optional<ExitStatus> readJsonLine(int argc, const char* const* argv, RunState& state,
                                       CommandLine& commandLine) {
  if (argc != 4) return refuseWithUsage(state);
  commandLine.printJson = true;
  commandLine.savePath = argv[2];
  takeLeaderName(argv[3], commandLine);
  return std::nullopt;
}

// --apply <filename> <charname> <document> [--dry-run]
std::optional<ExitStatus> readApplyLine(int argc, const char* const* argv, RunState& state,
                                        CommandLine& commandLine) {
  bool dryRun = argc == 6 && std::strcmp(argv[5], kDryRunOption) == 0;
  if (argc != 5 && !dryRun) return refuseWithUsage(state);
  commandLine.applyDocument = true;
  commandLine.dryRun = dryRun;
  commandLine.savePath = argv[2];
  takeLeaderName(argv[3], commandLine);
  commandLine.documentName = argv[4];
  return std::nullopt;
}

// --backups <filename> [<charname>]
std::optional<ExitStatus> readBackupsLine(int argc, const char* const* argv, RunState& state,
                                          CommandLine& commandLine) {
  if (argc != 3 && argc != 4) return refuseWithUsage(state);
  commandLine.listBackups = true;
  commandLine.savePath = argv[2];
  if (argc == 4) {
    commandLine.compareWithCopies = true;
    takeLeaderName(argv[3], commandLine);
  }
  return std::nullopt;
}

// --restore <filename> <n> [--dry-run]; without a number the run says
// that no copy is named.
std::optional<ExitStatus> readRestoreLine(int argc, const char* const* argv, RunState& state,
                                          CommandLine& commandLine) {
  if (argc < 3 || argc > 5 || (argc == 5 && std::strcmp(argv[4], kDryRunOption) != 0))
    return refuseWithUsage(state);
  commandLine.restoreCopy = true;
  commandLine.savePath = argv[2];
  if (argc >= 4) commandLine.copyNumber = argv[3];
  commandLine.dryRun = argc == 5;
  return std::nullopt;
}

// --diff <oldfile> <newfile> <charname> [<newcharname>]; without a name of
// its own the new file's party is found by the old one's.
std::optional<ExitStatus> readDiffLine(int argc, const char* const* argv, RunState& state,
                                       CommandLine& commandLine) {
  if (argc != 5 && argc != 6) return refuseWithUsage(state);
  commandLine.diffSaves = true;
  commandLine.savePath = argv[2];
  commandLine.newPath = argv[3];
  takeLeaderName(argv[4], commandLine);
  commandLine.newLeaderNameGiven = argv[argc == 6 ? 5 : 4];
  commandLine.newLeaderName = toUpperCopy(commandLine.newLeaderNameGiven);
  return std::nullopt;
}

std::optional<ExitStatus> answerHelp(int argc, const char* const*, RunState& state,
                                     CommandLine&);

std::optional<ExitStatus> answerVersion(int argc, const char* const*, RunState& state,
                                        CommandLine&) {
  if (argc != 2) return refuseWithUsage(state);
  std::fprintf(state.out, "tavrin %s\n", kVersion);
  return ExitStatus::kSuccess;
}

// The program's forms besides editing, each chosen by its first argument.
// A form is one row: its option, what follows it in --help's usage, what
// --help says of it, and its reader. An option whose form is not built yet
// is known, so that it is never taken for a misspelt one, and gives the
// usage text.
struct Form {
  const char* option;
  const char* synopsis;  // empty: the form is the option alone
  const char* about;     // --help's lines after the option's name; empty: none
  FormReader read;       // nullptr: not built yet
};

constexpr Form kForms[] = {
    {"--json", "<filename> <charname>",
     "print the party as JSON on standard output; nothing is\n"
     "               written to the saved game\n",
     readJsonLine},
    {"--apply", "<filename> <charname> <document> [--dry-run]",
     "write the party of a document as --json prints it (from\n"
     "               standard input for -) into the saved game, listing the\n"
     "               changes as CHANGES does; --dry-run lists them only\n",
     readApplyLine},
    {"--backups", "<filename> [charname]",
     "list the copies of the saved game that earlier saves kept,\n"
     "               newest first and numbered; with charname, under each copy\n"
     "               what putting it back would change in the party as CHANGES\n"
     "               lists it: tavrin --backups game.sav elskar\n",
     readBackupsLine},
    {"--restore", "<filename> <n> [--dry-run]",
     "put copy n of the --backups list back as the saved game,\n"
     "               saved as QUIT saves, so that restoring again undoes it;\n"
     "               --dry-run says which copy only: tavrin --restore game.sav 2\n",
     readRestoreLine},
    {"--diff", "<oldfile> <newfile> <charname> [newcharname]",
     "list what changed from the party of oldfile to that of\n"
     "               newfile as CHANGES does, and whether bits outside it differ;\n"
     "               newcharname finds the party in newfile when the leader\n"
     "               changed; exits with 0 when nothing differs, 1 when something\n"
     "               does: tavrin --diff game.bak game.sav elskar shows what the\n"
     "               last save changed\n",
     readDiffLine},
    {"--help", "", "", answerHelp},
    {"--version", "", "", answerVersion},
};

// The forms as --help's usage lines give them, the options alone joined on
// the last line.
void printForms(std::FILE* out) {
  std::fputs("USAGE: tavrin <filename> <charname> [scriptname] [-debug]\n", out);
  for (const Form& form : kForms)
    if (form.read && *form.synopsis)
      std::fprintf(out, "       tavrin %s %s\n", form.option, form.synopsis);
  const char* separator = "       tavrin ";
  for (const Form& form : kForms) {
    if (!form.read || *form.synopsis) continue;
    std::fprintf(out, "%s%s", separator, form.option);
    separator = " | ";
  }
  std::fputs("\n", out);
}

void printHelpOption(std::FILE* out) {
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
    if (form.read && *form.about)
      std::fprintf(out, "  %-13s%s", (std::string(form.option) + " -").c_str(), form.about);
  printLongHelp(out, commandTable());
}

std::optional<ExitStatus> answerHelp(int argc, const char* const*, RunState& state,
                                     CommandLine&) {
  if (argc != 2) return refuseWithUsage(state);
  printHelpOption(state.out);
  return ExitStatus::kSuccess;
}

const Form* formOf(const char* option) {
  for (const Form& form : kForms)
    if (std::strcmp(form.option, option) == 0) return &form;
  return nullptr;
}

// Opens the script the third argument names and makes it the input.
bool takeScript(const char* argument, RunState& state, CommandLine& commandLine) {
  commandLine.scriptName = scriptFileName(argument);
  std::FILE* script = openScript(commandLine.scriptName);
  if (!script) {
    std::fprintf(state.err, "ERROR: could not open script file '%s'\n",
                 shownText(commandLine.scriptName, state.err).c_str());
    noteDebugOption(argument, state.err);
    return false;
  }
  state.input.stream = script;
  std::fprintf(state.out, "Taking commands from '%s'...\n",
               shownText(commandLine.scriptName, state.out).c_str());
  return true;
}

// <filename> <charname> [<script>] [-debug], after the banner.
std::optional<ExitStatus> readEditLine(int argc, const char* const* argv, RunState& state,
                                       CommandLine& commandLine) {
  int arguments = argc - 1;
  if (arguments < 2 || arguments > 4) return refuseWithUsage(state);
  commandLine.savePath = argv[1];
  takeLeaderName(argv[2], commandLine);
  if (arguments >= 3 && std::strcmp(argv[3], kDebugOption) == 0)
    state.debugMode = true;
  else if (arguments >= 3 && !takeScript(argv[3], state, commandLine))
    return ExitStatus::kFailure;
  if (arguments == 4) {
    if (std::strcmp(argv[4], kDebugOption) != 0) {
      std::fprintf(state.err, "ERROR: unexpected command line '%s'\n",
                   shownText(argv[4], state.err).c_str());
      noteDebugOption(argv[4], state.err);
      return ExitStatus::kFailure;
    }
    state.debugMode = true;
  }
  return std::nullopt;
}

}  // namespace

std::string scriptFileName(const std::string& argument) {
  return argument.find('.') == std::string::npos ? argument + ".TVR" : argument;
}

std::optional<ExitStatus> startUp(int argc, const char* const* argv, RunState& state,
                                  CommandLine& commandLine) {
  if (argc >= 2) {
    if (const Form* form = formOf(argv[1]))
      return form->read ? form->read(argc, argv, state, commandLine) : refuseWithUsage(state);
    // A saved game whose name begins so is given as ./--name.
    if (std::strncmp(argv[1], "--", 2) == 0) {
      std::fprintf(state.err, "ERROR: unknown option '%s'; tavrin --help lists them\n",
                   shownText(argv[1], state.err).c_str());
      return ExitStatus::kFailure;
    }
  }
  printBanner(state.out);
  return readEditLine(argc, argv, state, commandLine);
}
