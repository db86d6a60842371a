#include "driver/form_help.h"

#include <cstdio>
#include <string>

#include "commands/command_table.h"
#include "commands/help.h"
#include "driver/form_edit.h"
#include "driver/forms.h"

namespace {

constexpr const char* kNameParam =
    "  charname -   the first name of the first character in\n"
    "               your party (the one in the top left corner)\n";

// The forms as --help's usage lines give them, the editing form first and
// the options alone joined on the last line.
void printForms(std::FILE* out) {
  const char* lead = kUsageLead;
  for (const Form& form : programForms()) {
    if (form.option && !*form.synopsis) continue;
    std::fprintf(out, "%s%s\n", lead, usageLine(form).c_str());
    lead = "       ";
  }
  const char* separator = "       tavrin ";
  for (const Form& form : programForms()) {
    if (!form.option || *form.synopsis) continue;
    std::fprintf(out, "%s%s", separator, form.option);
    separator = " | ";
  }
  std::fputs("\n", out);
}

}  // namespace

ExitStatus answerHelp(RunState& state) {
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
  for (const Form& form : programForms())
    if (form.option && *form.about)
      std::fprintf(out, "  %-13s%s", (std::string(form.option) + " -").c_str(), form.about);
  printLongHelp(out, commandTable());
  return ExitStatus::kSuccess;
}
