// Start-up: the banner, the command line, and where commands come from.
#pragma once

#include <optional>
#include <string>

#include "console/run_state.h"
#include "driver/exit_status.h"

/// What the command line names.
struct CommandLine {
  std::string savePath;    // as given
  std::string leaderName;  // in capitals
  std::string leaderNameGiven;  // as given
  std::string scriptName;  // empty when commands come from the keyboard
  bool printJson = false;  // --json: print the party as JSON instead of editing it
  bool applyDocument = false;  // --apply: write the party of a document into the saved game
  std::string documentName;    // --apply's document as given; "-" for standard input
  bool dryRun = false;         // --dry-run of --apply or --restore: tell, write nothing
  bool listBackups = false;  // --backups: list the saved game's copies in the history
  bool compareWithCopies = false;  // --backups with a name: its party compared with each copy
  bool restoreCopy = false;  // --restore: put a copy from the history back as the saved game
  std::string copyNumber;    // --restore: the copy's number in the listing, as given ("": none)
  bool diffSaves = false;      // --diff: compare the party of savePath with that of newPath
  std::string newPath;         // --diff's second saved game as given
  std::string newLeaderName;   // --diff: the name that finds the party in newPath, in capitals
  std::string newLeaderNameGiven;  // that name as given
};

/// What a --dry-run that succeeds ends with on standard error.
constexpr const char* kDryRunNote = "NOTE: dry run; nothing was written\n";

/// The script file a name stands for: ".TVR" appended to a name without '.'.
std::string scriptFileName(const std::string& argument);

/// Answers --help and --version alone on the command line; takes --json
/// first with the path and the name after it, --apply first with the
/// path, the name, the document and perhaps --dry-run, --backups first
/// with the path and perhaps a name after it, --restore first with the
/// path, the copy's number and perhaps --dry-run, and --diff first with the two paths, the name
/// and perhaps the name in the second, without the banner; refuses, also
/// without the banner, any other first argument that begins with "--";
/// otherwise prints the banner, reads the arguments (the program's name
/// first), opens the script and sets debug mode. Returns nothing when the
/// run goes on, else the status to end with (after printing why, when it
/// failed).
std::optional<ExitStatus> startUp(int argc, const char* const* argv, RunState& state,
                                  CommandLine& commandLine);
