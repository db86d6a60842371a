// Writing a whole file beside its name, so that the name never holds half
// of it.
//
// The new contents go into a fresh hidden file (".tavrin-" and six random
// characters) in the same folder, opened without following any link; the
// file is synced and closed, and only then renamed onto the name, after
// which the folder is synced so that the rename lasts too. Every step works
// on a descriptor of the folder, so a link or folder planted along the path
// meanwhile cannot redirect it. Failures come back as false with errno set
// to the system's reason; the temporary file is then gone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

/// Whom a file belongs to.
struct FileOwner {
  uid_t user;
  gid_t group;
};

/// A new file under a fresh name in a folder, open for writing.
struct TemporaryFile {
  int folder = -1;   // the folder's descriptor, not owned
  std::string name;  // empty once it is renamed or removed
  int fd = -1;       // -1 once it is closed
};

/// The permission bits a new file gets: 0666 less the umask.
mode_t newFileMode();

/// Creates an empty temporary file in `folder` with the permission bits
/// `mode`. False, with errno, when the folder takes no new file.
bool createTemporaryFile(int folder, mode_t mode, TemporaryFile& file);

/// Writes every byte, going on after short writes and interruptions.
bool writeAllBytes(int fd, const uint8_t* bytes, std::size_t count);

/// Syncs the file's contents to the disk and closes it.
bool completeTemporaryFile(TemporaryFile& file);

/// Renames the completed file onto `name` in its folder.
bool moveTemporaryFile(TemporaryFile& file, const std::string& name);

/// Closes and removes the file if it is still there; keeps errno.
void discardTemporaryFile(TemporaryFile& file);

/// Syncs the folder, so that renames in it survive a crash. False, with
/// errno, when the sync fails; a folder that cannot be opened for it, or a
/// file system that syncs no folders, counts as synced.
bool syncFolder(int folder);

/// Replaces `name` in `folder` by a file holding `bytes` with the
/// permission bits `mode`, or leaves it as it was. The new file is given to
/// `owner` where the process may give it away, else it stays the writer's.
/// The signals that end a run are held meanwhile.
bool writeWholeFile(int folder, const std::string& name, std::span<const uint8_t> bytes,
                    mode_t mode, std::optional<FileOwner> owner = std::nullopt);
