#include "driver/party_apply.h"

#include <cstdio>
#include <string>
#include <vector>

#include "documents/party_document.h"
#include "driver/party_load.h"
#include "driver/party_save.h"
#include "edits/party_changes.h"
#include "files/small_file.h"
#include "text/shown_text.h"

namespace {

constexpr const char* kStandardInput = "-";

bool readDocument(const std::string& name, std::FILE* input, std::string& text,
                  std::string& why) {
  Failure failed = name == kStandardInput ? readSmallStream(fileno(input), kMaxPartyDocument, text)
                                           : readSmallFile(name, kMaxPartyDocument, text);
  if (failed) why = smallFileReason(failed, kMaxPartyDocument);
  return !failed;
}

// "ERROR: cannot apply 'the document': " and why, the document's name as
// given, standard input by name.
void tellWhyNot(const ApplyLine& commandLine, const std::string& why, std::FILE* err) {
  const std::string& name = commandLine.documentName;
  std::fprintf(err, "ERROR: cannot apply '%s': %s\n",
               shownText(name == kStandardInput ? "standard input" : name, err).c_str(),
               shownText(why, err).c_str());
}

// Saves as QUIT does, but a saved game changed since the load is never
// written over: nobody is there to say that it may be.
ExitStatus saveAppliedParty(const ApplyLine& commandLine, LoadedParty& loaded, RunState& state) {
  bool warnedOfChange = false;
  switch (saveParty(loaded, *loaded.edit, state, warnedOfChange, IfChanged::kRefuse)) {
    case PartySave::kSaved:
      return ExitStatus::kSuccess;
    case PartySave::kChanged:
      tellWhyNot(commandLine,
                 "saved game file '" + loaded.saved.path + "' has changed since it was loaded",
                 state.err);
      return ExitStatus::kFailure;
    case PartySave::kNotWritten:
      return ExitStatus::kFailure;
  }
  return ExitStatus::kFailure;
}

}  // namespace

// The saved game is loaded before the document is read: in a pipeline the
// document comes only once the programs before it are done, and a save
// the game made meanwhile must show as a change at the save.
ExitStatus applyPartyDocument(const ApplyLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, commandLine.dryRun ? LoadFor::kReading : LoadFor::kSaving,
                 loaded)) return ExitStatus::kFailure;
  std::string text;
  std::string cause;
  PartyMembers members;
  if (!readDocument(commandLine.documentName, state.keyboard, text, cause) ||
      !readPartyDocument(text, members, cause)) {
    tellWhyNot(commandLine, cause, state.err);
    return ExitStatus::kFailure;
  }
  PartyEdit& edit = *loaded.edit;
  if (!applyPartyMembers(members, edit.bitsInFile, edit.party, cause)) {
    tellWhyNot(commandLine, cause, state.err);
    return ExitStatus::kFailure;
  }
  const std::vector<std::string> changes = partyChanges(edit, statsOf(currentMember(edit)));
  printChangeLines(state.out, changes);
  std::fflush(state.out);
  if (commandLine.dryRun) {
    std::fputs(kDryRunNote, state.err);
    return ExitStatus::kSuccess;
  }
  if (changes.empty()) return ExitStatus::kSuccess;
  return saveAppliedParty(commandLine, loaded, state);
}
