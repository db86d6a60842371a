#include "driver/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bits/bit_image.h"
#include "commands/command_table.h"
#include "commands/help.h"
#include "commands/text.h"
#include "files/regular_file.h"
#include "text/shown_text.h"

namespace {

constexpr const char* kDebugOption = "-debug";
constexpr const char* kJsonOption = "--json";
constexpr const char* kApplyOption = "--apply";
constexpr const char* kDryRunOption = "--dry-run";
constexpr const char* kBackupsOption = "--backups";
constexpr const char* kDiffOption = "--diff";
constexpr const char* kVersion = "0.1 BETA";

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

void printUsage(std::FILE* err) {
  std::fprintf(err, "\nUSAGE: tavrin <filename> <charname> [scriptname]\n\nParams:\n%s%s%s\n",
               kFileParam, kUsageNameParam, kScriptParam);
}

void printHelpOption(std::FILE* out) {
  std::fprintf(out,
               "USAGE: tavrin <filename> <charname> [scriptname] [-debug]\n"
               "       tavrin --json <filename> <charname>\n"
               "       tavrin --apply <filename> <charname> <document> [--dry-run]\n"
               "       tavrin --backups <filename>\n"
               "       tavrin --diff <oldfile> <newfile> <charname> [newcharname]\n"
               "       tavrin --help | --version\n\n"
               "Edits the party of a Velmoor saved game; QUIT saves, keeping the old file\n"
               "as the backup, and ABORT writes nothing.\n\n"
               "Params:\n%s%s%s"
               "               (\".TVR\" is appended to a name without a dot)\n"
               "  -debug -     print where each party record begins\n"
               "  --json -     print the party as JSON on standard output; nothing is\n"
               "               written to the saved game\n"
               "  --apply -    write the party of a document as --json prints it (from\n"
               "               standard input for -) into the saved game, listing the\n"
               "               changes as CHANGES does; --dry-run lists them only\n"
               "  --backups -  list the copies of the saved game that earlier saves kept,\n"
               "               newest first\n"
               "  --diff -     list what changed from the party of oldfile to that of\n"
               "               newfile as CHANGES does, and whether bits outside it differ;\n"
               "               newcharname finds the party in newfile when the leader\n"
               "               changed; exits with 0 when nothing differs, 1 when something\n"
               "               does: tavrin --diff game.bak game.sav elskar shows what the\n"
               "               last save changed\n",
               kFileParam, kNameParam, kScriptParam);
  printLongHelp(out, commandTable());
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

// --apply <filename> <charname> <document> [--dry-run], the option first.
std::optional<ExitStatus> readApplyLine(int argc, const char* const* argv, RunState& state,
                                        CommandLine& commandLine) {
  bool dryRun = argc == 6 && std::strcmp(argv[5], kDryRunOption) == 0;
  if (argc != 5 && !dryRun) {
    printUsage(state.err);
    return ExitStatus::kFailure;
  }
  commandLine.applyDocument = true;
  commandLine.dryRun = dryRun;
  commandLine.savePath = argv[2];
  commandLine.leaderName = toUpperCopy(argv[3]);
  commandLine.documentName = argv[4];
  return std::nullopt;
}

// --diff <oldfile> <newfile> <charname> [<newcharname>], the option first;
// without a name of its own the new file's party is found by the old one's.
std::optional<ExitStatus> readDiffLine(int argc, const char* const* argv, RunState& state,
                                       CommandLine& commandLine) {
  if (argc != 5 && argc != 6) {
    printUsage(state.err);
    return ExitStatus::kFailure;
  }
  commandLine.diffSaves = true;
  commandLine.savePath = argv[2];
  commandLine.newPath = argv[3];
  commandLine.leaderName = toUpperCopy(argv[4]);
  commandLine.newLeaderName = toUpperCopy(argv[argc == 6 ? 5 : 4]);
  return std::nullopt;
}

// <filename> <charname> [<script>] [-debug], after the banner.
std::optional<ExitStatus> readEditLine(int argc, const char* const* argv, RunState& state,
                                       CommandLine& commandLine) {
  int arguments = argc - 1;
  if (arguments < 2 || arguments > 4) {
    printUsage(state.err);
    return ExitStatus::kFailure;
  }
  commandLine.savePath = argv[1];
  commandLine.leaderName = toUpperCopy(argv[2]);
  if (arguments >= 3 && std::strcmp(argv[3], kDebugOption) == 0) {
    state.debugMode = true;
  } else if (arguments >= 3) {
    commandLine.scriptName = scriptFileName(argv[3]);
    std::FILE* script = openScript(commandLine.scriptName);
    if (!script) {
      std::fprintf(state.err, "ERROR: could not open script file '%s'\n",
                   shownText(commandLine.scriptName, state.err).c_str());
      return ExitStatus::kFailure;
    }
    state.input.stream = script;
    std::fprintf(state.out, "Taking commands from '%s'...\n",
                 shownText(commandLine.scriptName, state.out).c_str());
  }
  if (arguments == 4) {
    if (std::strcmp(argv[4], kDebugOption) != 0) {
      std::fprintf(state.err, "ERROR: unexpected command line '%s'\n",
                   shownText(argv[4], state.err).c_str());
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
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(state.out, "tavrin %s\n", kVersion);
    return ExitStatus::kSuccess;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    printHelpOption(state.out);
    return ExitStatus::kSuccess;
  }
  if (argc >= 2 && std::strcmp(argv[1], kJsonOption) == 0) {
    if (argc != 4) {
      printUsage(state.err);
      return ExitStatus::kFailure;
    }
    commandLine.printJson = true;
    commandLine.savePath = argv[2];
    commandLine.leaderName = toUpperCopy(argv[3]);
    return std::nullopt;
  }
  if (argc >= 2 && std::strcmp(argv[1], kApplyOption) == 0)
    return readApplyLine(argc, argv, state, commandLine);
  if (argc >= 2 && std::strcmp(argv[1], kDiffOption) == 0)
    return readDiffLine(argc, argv, state, commandLine);
  if (argc >= 2 && std::strcmp(argv[1], kBackupsOption) == 0) {
    if (argc != 3) {
      printUsage(state.err);
      return ExitStatus::kFailure;
    }
    commandLine.listBackups = true;
    commandLine.savePath = argv[2];
    return std::nullopt;
  }
  printBanner(state.out);
  return readEditLine(argc, argv, state, commandLine);
}
