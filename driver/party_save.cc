#include "driver/party_save.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bitimage/bit_image.h"
#include "bitimage/saved_game_file.h"
#include "bitimage/shown_text.h"
#include "bitimage/write_back.h"
#include "commands/text.h"
#include "driver/party_history.h"
#include "records/character_record.h"
#include "records/locator.h"

namespace {

// Whether the save may write now: none, or why not. Another program may
// have rewritten or replaced the saved game while the editor waited: that
// is said once, and the next QUIT writes over it; something that is no
// regular file is never written over.
std::optional<PartySave> refusal(const SavedGameFile& saved, bool& warnedOfChange,
                                 IfChanged ifChanged, std::FILE* err) {
  switch (checkSavedGame(saved)) {
    case SavedGameCheck::kUnchanged:
      return std::nullopt;
    case SavedGameCheck::kNotRegular:
      std::fprintf(err, "ERROR: saved game file '%s' is no longer a regular file; not written\n",
                   shownText(saved.path, err).c_str());
      return PartySave::kNotWritten;
    case SavedGameCheck::kChanged:
      if (ifChanged == IfChanged::kRefuse) return PartySave::kChanged;
      if (warnedOfChange) return std::nullopt;
      warnedOfChange = true;
      std::fprintf(err,
                   "WARNING: saved game file '%s' has changed since it was loaded; QUIT again "
                   "to write over it, or ABORT\n",
                   shownText(saved.path, err).c_str());
      return PartySave::kNotWritten;
  }
  return PartySave::kNotWritten;
}

// Whether anything stands under the saved game's name, which the save then
// moves to the backup name.
bool previousFileStands(const SavedGameFile& saved) {
  struct stat entry;
  return fstatat(saved.folder.fd, saved.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}

// At a terminal the player hears that QUIT has saved, and where the previous
// file went, before anything else is said; pipes and files get no word.
void tellSaved(std::FILE* out, const SavedGameFile& saved, bool previousFile) {
  std::string path = shownText(saved.path, out);
  if (previousFile)
    std::fprintf(out, "Saved '%s'; the previous file is in '%s'\n", path.c_str(),
                 shownText(backupPathShown(saved), out).c_str());
  else
    std::fprintf(out, "Saved '%s'\n", path.c_str());
  std::fflush(out);
}

// The party is found by its leader's first name, so a save that put another
// first name in slot 0 says whether the next run can find the party by the
// new one: typed on the command line (where it is upper-cased and ends at
// its first NUL), the search of the saved game must meet it first where the
// party begins, which it does only if it gives the same codes.
void tellOfNewLeader(LoadedParty& loaded, const CharacterRecord& leader, std::FILE* err) {
  BitImage& image = *loaded.image;
  if (std::string(image.bits + loaded.leaderPosition, kNamePatternBits) == loaded.leaderPattern)
    return;
  std::string name(leader.firstName, strnlen(leader.firstName, kFirstNameCharacters));
  int32_t cursor = image.position;
  bool found = findCharacter(image, toUpperCopy(name)) == loaded.leaderPosition;
  image.position = cursor;
  if (found)
    std::fprintf(err, "NOTE: the party now begins with '%s'; open it by that name next time\n",
                 shownText(name, err).c_str());
  else
    std::fprintf(err,
                 "WARNING: the party now begins with '%s', and no name given on the command "
                 "line finds it there\n",
                 shownText(name, err).c_str());
}

}  // namespace

PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange, IfChanged ifChanged) {
  if (std::optional<PartySave> refused =
          refusal(loaded.saved, warnedOfChange, ifChanged, state.err))
    return *refused;
  BitImage& image = *loaded.image;
  seekBits(image, loaded.leaderPosition, seekFromStart);
  for (const CharacterRecord& record : edit.party.slots) encodeCharacter(image, record, state.err);
  bool atTerminal = isTerminal(state.out);
  bool previousFile = atTerminal && previousFileStands(loaded.saved);
  if (saveBitImage(loaded.saved, image, state.err) != 0) return PartySave::kNotWritten;
  if (atTerminal) tellSaved(state.out, loaded.saved, previousFile);
  keepSaveInHistory(loaded.saved, state.err);
  tellOfNewLeader(loaded, edit.party.slots[0], state.err);
  return PartySave::kSaved;
}
