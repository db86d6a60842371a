/*
 * Carries out the two commands that move one member between the screen and a file. An export takes
 * its name from the typed line, refuses the saved game and writes the member with its current
 * stats. An import reads into a local record and changes the turn's record and stats only after
 * every check has passed, so a failure leaves both alone. The helpers return false with a reason,
 * which ends up in the status line.
 */
#include "commands/member_transfer.h"

#include <utility>

#include "documents/member_document.h"
#include "edits/stat_table.h"
#include "files/small_file.h"
#include "records/party_extent.h"
#include "text/conversions.h"

namespace {

constexpr std::string_view kNoFileName = "no file name given";

// A file that EXPORT may replace: one that an EXPORT could have written, a
// member document by its format, whatever its members' values. Anything
// else at the name (another saved game, say) is no one's to overwrite.
bool holdsMemberDocument(std::string_view contents) {
  nlohmann::ordered_json document;
  std::string cause;
  if (!parseDocument(contents, document, cause) || !document.is_object()) return false;
  auto format = document.find(std::string(kFormatKey));
  // The type is tested first because get_ref throws when the value is not a string, and a foreign
  // file may hold a number here.
  return format != document.end() && format->is_string() &&
         format->get_ref<const std::string&>() == kMemberFormat;
}

constexpr ReplaceTest kExportReplaces = {kMaxMemberDocument, holdsMemberDocument,
                                         "not a member document"};

bool exportTo(const CommandTurn& turn, const std::string& name, std::string& why) {
  if (name.empty()) {
    why = kNoFileName;
    return false;
  }
  if (isSavedGame(turn.state, name)) {
    why = "that is the saved game being edited";
    return false;
  }
  Failure failed = replaceSmallFile(name, memberDocument(memberAsShown(turn)), kExportReplaces);
  if (failed) why = smallFileReason(failed, kMaxMemberDocument);
  return !failed;
}

bool readMemberFile(const std::string& name, CharacterRecord& member, std::string& why) {
  if (name.empty()) {
    why = kNoFileName;
    return false;
  }
  std::string text;
  if (Failure failed = readSmallFile(name, kMaxMemberDocument, text)) {
    why = smallFileReason(failed, kMaxMemberDocument);
    return false;
  }
  return readMemberDocument(text, member, why);
}

}  // namespace

std::string_view transferFileName(std::string_view typedLine) {
  // Only a space ends the command word: a tab straight after EXPORT gives an empty name, while a
  // tab that follows the space is trimmed away.
  std::size_t blank = typedLine.find(' ');
  if (blank == std::string_view::npos) return {};
  return trimBlanks(typedLine.substr(blank + 1));
}

EditResult exportMember(CommandTurn& turn, std::string_view) {
  std::string name(transferFileName(turn.typedLine));
  std::string why;
  if (exportTo(turn, name, why))
    setStatus(turn.statusLine, "Exported to '" + name + "'");
  else
    setStatus(turn.statusLine, "ERROR: cannot export to '" + name + "': " + why);
  return {EditOutcome::kStay};
}

// The whole import is one step, which UNDO takes back as a whole.
EditResult importMember(CommandTurn& turn, std::string_view) {
  if (std::optional<UndoStep> step = importMemberFrom(turn, transferFileName(turn.typedLine)))
    addStep(turn.party, std::move(*step));
  return {EditOutcome::kStay};
}

std::optional<UndoStep> importMemberFrom(CommandTurn& turn, std::string_view fileName) {
  std::string name(fileName);
  CharacterRecord imported;
  std::string why;
  if (slotPastEnd(turn.party.bitsInFile, turn.party.currentSlot)) {
    setStatus(turn.statusLine,
              "ERROR: cannot import '" + name + "': " + slotPastEndCause(turn.party.currentSlot));
    return std::nullopt;
  }
  // The name check sees only a record that was read successfully, as || stops at the first
  // failure.
  if (!readMemberFile(name, imported, why) ||
      !firstNameCanBeSearched(imported, memberAsShown(turn), why)) {
    setStatus(turn.statusLine, "ERROR: cannot import '" + name + "': " + why);
    return std::nullopt;
  }
  // The step has to be built before the next line overwrites the member it keeps.
  UndoStep step = memberStep(memberAsShown(turn), "IMPORT " + name);
  turn.record = imported;
  // Without this the old member's working stats would still stand beside the imported record.
  turn.stats = statsOf(turn.record);
  setStatus(turn.statusLine, "Imported '" + name + "'");
  return step;
}
