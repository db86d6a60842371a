// Start-up: the banner, the command line, and where commands come from.
#pragma once

#include <optional>
#include <string>

#include "console/run_state.h"
#include "driver/command_line.h"
#include "driver/exit_status.h"

/// The script file a name stands for: ".TVR" appended to a name without '.'.
std::string scriptFileName(const std::string& argument);

/// Reads the command line as one of the program's forms, chosen by its
/// first argument: --json with the path and the name after it, --apply
/// with the path, the name, the document and perhaps --dry-run, --backups
/// with the path and perhaps a name after it, --restore with the path, the
/// copy's number and perhaps --dry-run, --diff with the two paths, the name
/// and perhaps the name in the second, and --help and --version alone;
/// refuses any other first argument that begins with "--"; otherwise, after
/// the banner, the editing form: the path, the name, and perhaps the script
/// and -debug (the script is opened and debug mode set). Only the editing
/// form prints the banner. Returns nothing when the run goes on, with
/// `commandLine.run` the form's run, else the status to end with, after
/// printing why (the usage text for a wrong count of arguments; a name
/// whose first seven codes are all NUL, which finds no party, refused).
std::optional<ExitStatus> startUp(int argc, const char* const* argv, RunState& state,
                                  CommandLine& commandLine);
