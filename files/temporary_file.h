// Writing a whole file beside its name, so that the name never holds half
// of it.
//
// The new contents go into a fresh hidden file in the same folder, named
// and claimed as run_claim.h says, opened without following any link; the
// file is synced and closed, and only then renamed onto the name, after
// which the folder is synced so that the rename lasts too (a file that only
// helps skips both syncs). Every step works
// on a descriptor of the folder, so a link or folder planted along the path
// meanwhile cannot redirect it. Failures come back as a Failure with the
// system's reason (errno is left the same). A temporary file that is not
// renamed onto a name is removed when it goes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/descriptor.h"
#include "files/failure.h"
#include "files/run_claim.h"

/// Whom a file belongs to.
struct FileOwner {
  uid_t user;
  gid_t group;
};

/// A new file under a fresh name in a folder, open for writing; removed
/// when it goes unless it was renamed onto a name.
struct TemporaryFile {
  int folder = -1;   // the folder's descriptor, not owned
  std::string name;  // empty once it is renamed or removed
  Descriptor fd;     // none once it is closed
  std::shared_ptr<FolderClaim> claim;  // the run's claim on the folder, let go of after the name
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
};

/// The next name of this run's in `folder` (see run_claim.h), for `file`,
/// which holds the run's claim on the folder from now on; nothing is made.
std::string nextTemporaryName(int folder, TemporaryFile& file, const std::string& putBackAs = "");

/// Creates an empty temporary file in `folder` with the permission bits
/// `mode`, or where none is given those of any new file (0666 less the
/// umask); with `putBackAs`, under a name that tells a later run to put the
/// file back there should this one be killed. kOpen, with errno, when the
/// folder takes no new file.
Failure createTemporaryFile(int folder, std::optional<mode_t> mode, TemporaryFile& file,
                            const std::string& putBackAs = "");

/// Syncs the file's contents to the disk and closes it: kWrite, with errno
/// (the sync's where both fail), when either fails.
Failure completeTemporaryFile(TemporaryFile& file);

/// Renames the completed file onto `name` in its folder: kWrite, with
/// errno, when the rename fails.
Failure moveTemporaryFile(TemporaryFile& file, const std::string& name);

/// Closes and removes the file now if it is still there; keeps errno.
void discardTemporaryFile(TemporaryFile& file);

/// Syncs the folder, so that renames in it survive a crash. kWrite, with
/// errno, when the sync fails; a folder that cannot be opened for it, or a
/// file system that syncs no folders, counts as synced.
Failure syncFolder(int folder);

/// True when the folder is append-only or immutable: a file can be created
/// there but never renamed or removed again. A file system without inode
/// flags has none.
bool folderTakesNoRemovals(int folder);

/// Whether a file written whole waits for the disk.
enum class Durability {
  kSynced,     // the file before its rename, the folder after it: it outlives a crash
  kMayBeLost,  // neither: a file that only helps, whose reader ignores it when
               // a crash has left it missing, empty or as it was before
};

/// Replaces `name` in `folder` by a file holding `bytes` with the
/// permission bits `mode` (as createTemporaryFile takes them), or leaves it
/// as it was: kOpen when the folder takes no new file, kWrite when a write,
/// the sync or the rename fails, with errno. The new file is given to
/// `owner` where the process may give it away, else it stays the writer's.
/// The signals that end a run are held meanwhile.
Failure writeWholeFile(int folder, const std::string& name, std::span<const uint8_t> bytes,
                       std::optional<mode_t> mode, std::optional<FileOwner> owner = std::nullopt,
                       Durability durability = Durability::kSynced);
