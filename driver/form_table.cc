// The program's forms, one row each, in the order of --help. The editing
// form is the first.
#include <iterator>
#include <span>
#include <string_view>

#include "driver/form_apply.h"
#include "driver/form_backups.h"
#include "driver/form_diff.h"
#include "driver/form_edit.h"
#include "driver/form_help.h"
#include "driver/form_json.h"
#include "driver/form_restore.h"
#include "driver/form_strict.h"
#include "driver/form_version.h"
#include "driver/forms.h"
#include "driver/party_apply.h"
#include "driver/party_diff.h"
#include "driver/party_editing.h"
#include "driver/party_history.h"
#include "driver/party_json.h"
#include "driver/party_restore.h"

namespace {

constexpr Form kForms[] = {
    {.option = nullptr,
     .synopsis = "<filename> <charname> [scriptname] [-debug]",
     .fewest = 2,
     .most = 4,
     .read = readLine<EditLine, readEditLine, runPartyEditing>},
    {.option = "--json",
     .synopsis = "<filename> <charname>",
     .about = "print the party as JSON on standard output; nothing is\n"
              "               written to the saved game\n",
     .fewest = 2,
     .most = 2,
     .read = readLine<JsonLine, readJsonLine, printPartyJson>},
    {.option = "--apply",
     .synopsis = "<filename> <charname> <document> [--dry-run]",
     .about = "write the party of a document as --json prints it (from\n"
              "               standard input for -) into the saved game, listing the\n"
              "               changes as CHANGES does; --dry-run lists them only\n",
     .fewest = 3,
     .most = 3,
     .dryRunAfter = 3,
     .read = readLine<ApplyLine, readApplyLine, applyPartyDocument>},
    {.option = "--backups",
     .synopsis = "<filename> [charname]",
     .about = "list the copies of the saved game that earlier saves kept,\n"
              "               newest first and numbered; with charname, under each copy\n"
              "               what putting it back would change in the party as CHANGES\n"
              "               lists it: tavrin --backups game.sav elskar\n",
     .fewest = 1,
     .most = 2,
     .read = readLine<BackupsLine, readBackupsLine, printBackupList>},
    {.option = "--restore",
     .synopsis = "<filename> <n> [--dry-run]",
     .about = "put copy n of the --backups list back as the saved game,\n"
              "               saved as QUIT saves, so that restoring again undoes it;\n"
              "               --dry-run says which copy only: tavrin --restore game.sav 2\n",
     .fewest = 1,
     .most = 2,
     .dryRunAfter = 2,
     .read = readLine<RestoreLine, readRestoreLine, restoreCopy>},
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
     .read = readLine<DiffLine, readDiffLine, printPartyDiff>},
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
     .dryRunAfter = 3,
     .read = readLine<EditLine, readStrictLine, runPartyEditing>},
    {.option = "--help", .synopsis = "", .read = readNothing<answerHelp>},
    {.option = "--version", .synopsis = "", .read = readNothing<answerVersion>},
};

// The table as start-up and --help read it: the editing form first and
// only there, one row for each option, and a --dry-run after no more words
// than the form takes.
consteval bool formsHold() {
  for (std::size_t i = 0; i < std::size(kForms); ++i) {
    const Form& form = kForms[i];
    if ((form.option == nullptr) != (i == 0) || form.fewest > form.most) return false;
    if (form.dryRunAfter != 0 && (form.dryRunAfter < form.fewest || form.dryRunAfter > form.most))
      return false;
    for (std::size_t j = 1; j < i; ++j)
      if (std::string_view(kForms[j].option) == form.option) return false;
  }
  return true;
}
static_assert(formsHold());

}  // namespace

std::span<const Form> programForms() { return kForms; }
