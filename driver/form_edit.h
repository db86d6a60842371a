// The editing form, that of every command line whose first word is no
// option: tavrin <filename> <charname> [scriptname] [-debug]. It prints
// the banner before anything else, and its usage text is the long one.
#pragma once

#include <cstdio>
#include <string>

#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "driver/forms.h"
#include "run/run_state.h"

/// The words of an editing run, and of a --strict one, which edits as it does.
struct EditLine : PartyLine {
  std::string scriptName;   // empty when commands come from the keyboard
  bool debugFirst = false;  // the first word was -debug, taken for the saved game
  bool strict = false;      // --strict: the script's first error ends the run
  bool dryRun = false;      // --strict --dry-run: QUIT saves nothing
};

/// The word that sets debug mode, after the other words.
constexpr const char* kDebugOption = "-debug";
/// What a user may have meant by "-debug".
constexpr const char* kDoubleDashDebug = "--debug";

/// The arguments as the usage text and --help describe them.
constexpr const char* kFileParam = "  filename -   path to Velmoor saved game file\n";
constexpr const char* kScriptParam =
    "  scriptname - file to take commands from instead of keyboard\n";

/// The script file a name stands for: ".TVR" appended to a name without '.'.
std::string scriptFileName(const std::string& argument);

/// The banner that an editing run begins with.
void printBanner(std::FILE* out);

/// The usage text after a count of words that the editing form does not
/// take, with what the words suggest; returns the status to end with.
ExitStatus refuseEditLine(Words words, RunState& state);

/// <filename> <charname> [<script>] [-debug]: opens the script and makes it
/// the input, or sets debug mode, as the words say; false after saying why
/// the run cannot go on.
bool readEditLine(FormWords given, RunState& state, EditLine& line);
