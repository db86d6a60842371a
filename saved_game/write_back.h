// Writing the bit image back into the saved game, keeping the old file.
//
// Everything happens in the folder that held the real file at load, by
// name, with the signals that end a run held until the save is done or
// undone. Normally the new file is written whole beside the saved game
// under a temporary name and synced; then the old file is linked to its
// backup name (an old backup there is exchanged, not overwritten, and goes
// only once the save is done), the new one is renamed onto the saved game's
// name, and the folder is synced. At every moment that name holds a
// complete saved game, old or new.
//
// Where links are refused the backup is a synced full copy instead, and
// where the file system cannot exchange two names the old backup is set
// aside under a temporary name until the save is done. The folder's sync
// is a step like the others: when it fails the renames are undone.
//
// A folder that is append-only or immutable is refused before anything is
// made in it, since nothing made there could be renamed or removed again.
//
// Where renaming would lose something or is refused (the saved game has
// more names than one, or a sticky folder keeps us from replacing another
// owner's file) the saved game is rewritten in place instead, but only
// after a complete copy of it has been synced under the backup name.
//
// A save that fails tells which step failed and why, and leaves the saved
// game, the backup and the folder as they were, with no temporary file:
// only a failure in the middle of an in-place rewrite touches the saved
// game, and then its previous contents are in the backup, as the failure
// says. The save prints nothing: its caller tells what it came to.
#pragma once

#include <cstdint>
#include <string>

#include "bits/bit_image.h"
#include "files/failure.h"
#include "saved_game/saved_game_file.h"
#include "saved_game/saved_game_lock.h"

/// The backup beside a saved game: the file name cut at its first '.' after
/// the first character, with ".bak" in that place, or ".bak" appended; a path
/// that would be its own backup gets ".bak" appended. The directory is kept.
std::string backupName(const std::string& path);

/// The backup's path as a save of `file` makes it: beside the real file.
std::string backupPathShown(const SavedGameFile& file);

/// Whether the folder of `file` takes a name as long as its backup's.
bool backupNameFits(const SavedGameFile& file);

/// What a save came to and left behind, for what the caller does after it.
struct SaveResult {
  bool saved = false;
  bool replacedPrevious = false;  // a previous file stood under the name
  bool backupMade = false;        // this save made the backup from that previous file
  std::string backupShown;        // the backup's path as the messages show it
  int paddedBits = 0;             // the 0-bits added to end the file on a whole byte
  Failure failure;                // when it did not save: kOpen (the file could not be opened
                                  // or made), kWrite, or kBackup (a step of the backup's); its
                                  // subject, for kOpen where the file could be opened but its
                                  // folder took no new file, that folder as the messages show
                                  // it ("." for the current one), else ""
  bool previousInBackup = false;  // the saved game was partly rewritten: the backup holds it
};

/// What a save tells of the backup it leaves, for the history's copy of it.
struct BackupWatch {
  // Called once, just before the save's first link or copy of the old
  // file, with a descriptor of that file: the locked one where there is one.
  void (*beforeBackup)(void* context, int old) = nullptr;
  void* context = nullptr;
  // After a save: the file the save left at the backup's name, open for
  // reading; none where it holds none (a link at the name was its backup).
  Descriptor backup;
};

/// Packs the image into bytes, first character the most significant bit,
/// skipping characters other than '0' and '1' and padding a short last byte
/// with zero bits (told in paddedBits once the padding is reached), and
/// writes them over the file that `file` names in its held folder, as it
/// stands now, packing on up to `cores` cores. The signals that end a run
/// are held meanwhile. After a failed save `file` takes the identity of
/// what its own steps left under the name; after a failed rewrite in place
/// the backup is kept by every later save through `file`. The caller holds
/// `lock` on the file (see saved_game_lock.h); a new file put under the
/// name joins it. `watch`, where given, is told of the backup.
SaveResult saveBitImage(SavedGameFile& file, const BitImage& image, SavedGameLock& lock,
                        BackupWatch* watch = nullptr, int cores = 1);
