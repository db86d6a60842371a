// Which file a saved game is, and whether it is still that file.
//
// The path given on the command line is followed link by link, one name at
// a time, with no limit on its length; what is kept is a descriptor of the
// folder that holds the real file and that file's name in it. Everything
// the save does later happens relative to that folder, so a link or folder
// planted along the path meanwhile cannot send the save elsewhere. Beside
// it the file's identity at load is kept (see file_identity.h).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "files/content_hash.h"
#include "files/descriptor.h"
#include "files/failure.h"
#include "files/file_identity.h"

/// A saved game as the path led to it.
struct SavedGameFile {
  std::string path;         // as given
  Descriptor folder;        // the folder that holds the real file
  std::string name;         // the real file's name in that folder
  std::string folderShown;  // that folder as reached from the path: "" or ending in '/'
  bool exists = false;      // whether the name stood for anything when looked up
  mode_t type = 0;          // its file type bits, when it exists
  FileIdentity identity;    // of the file as it was loaded, or as a failed save of this run left it
  std::optional<FileContent> contentAsLoaded;  // all it held as loaded; none once a save
                                              // of this run replaced it
  bool backupHoldsLoaded = false;  // a rewrite in place failed midway: the backup is the only
                                   // whole copy of the file as loaded, and no save replaces it
  Descriptor backupMade;  // then that backup, open for reading, where it could be held
};

/// Follows `path` to the real file: every link along it and at its end,
/// each folder opened by name from the one before. A missing last name is
/// no failure (exists is false); a path that cannot be followed is kOpen,
/// with errno.
Failure locateSavedGame(const std::string& path, SavedGameFile& file);

/// Follows the path again, a few stats' worth, and compares it with the
/// file that was loaded: none when it leads to the same file, unchanged,
/// also under its name in the held folder; kNotRegular where it leads to
/// something that is no regular file (a folder, a device), else kChanged
/// (another file, a changed one, or none at all).
Failure checkSavedGame(const SavedGameFile& file);

/// The saved game's real path, as its history and its records name it; ""
/// when it cannot be known.
std::string savedGameRealPath(const SavedGameFile& saved);
