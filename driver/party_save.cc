#include "driver/party_save.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bitimage/bit_image.h"
#include "bitimage/saved_game_file.h"
#include "bitimage/shown_text.h"
#include "bitimage/write_back.h"
#include "driver/party_history.h"
#include "records/party_codec.h"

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

}  // namespace

PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange, IfChanged ifChanged) {
  if (std::optional<PartySave> refused =
          refusal(loaded.saved, warnedOfChange, ifChanged, state.err))
    return *refused;
  BitImage& image = *loaded.image;
  encodeParty(image, loaded.leaderPosition, edit.party, state.err);
  bool atTerminal = isTerminal(state.out);
  bool previousFile = atTerminal && previousFileStands(loaded.saved);
  if (saveBitImage(loaded.saved, image, state.err) != 0) return PartySave::kNotWritten;
  if (atTerminal) tellSaved(state.out, loaded.saved, previousFile);
  keepSaveInHistory(loaded.saved, state.err);
  return PartySave::kSaved;
}
