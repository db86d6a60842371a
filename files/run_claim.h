// The names a run makes for a while in a folder, and what a later run does
// with those that a killed one left.
//
// Every such name (a new file written beside its name, a second link, a
// copy or a symbolic link standing in for the saved game, an old backup set
// aside, a copy or a record on its way into the history) is ".tavrin-", the
// run's token (eight letters and digits), '-' and a number; an old backup
// set aside has '-' and the name it is to go back under after that. Before
// its first such name in a folder the run makes ".tavrin-TOKEN.lock" there,
// an empty file of its own, and holds a write lock on it (one of the open
// file description, which no other open of the file shares) until its last
// name there is gone; then the lock file goes too. A run that is killed
// leaves its names and the lock file, but no lock: the system lets go of it
// with the process.
//
// A later save sweeps its folder. Where it can take the lock of a lock file
// of the running user's (a regular, empty file with one name), the token's
// names that are the user's own regular files or symbolic links are
// removed, but an old backup set aside goes back under its name where that
// name is free (where it is not, the save had put the backup in place, and
// the old one goes as a finished save would have let it go); then the lock
// file goes. Names whose lock file is missing, locked, another user's or no
// plain file are left alone, and so is every folder, whatever its name. A
// run that cannot make its lock file gives its names the token all the
// same: with no lock file, no sweep takes them, and the run removes them
// itself as it always did.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct FolderClaim;

/// The claims the run holds, one per folder; a claim leaves the list once
/// its last holder has let it go, and while KeptClaims live the list keeps
/// them. One at a time, like the run's RemovedFiles: claims are made deep
/// inside every write of a file, so they find the run's through the one it
/// registers rather than being handed it down each call. While it lives,
/// the run's names in a folder share one claim; when it ends, it lets go of
/// the claims it keeps still. Where the run holds none, each name has a
/// claim of its own.
struct RunClaims {
  std::mutex mutex;
  std::vector<std::weak_ptr<FolderClaim>> held;
  int keeping = 0;                                 // how many KeptClaims live
  std::vector<std::shared_ptr<FolderClaim>> kept;  // what they keep
  RunClaims();
  RunClaims(const RunClaims&) = delete;
  RunClaims& operator=(const RunClaims&) = delete;
  ~RunClaims();
};

/// This run's claim on `folder`, shared by all its names there: made, with
/// its lock file where one can be, where the run holds none yet, and let go
/// of (the lock file removed) when the last holder goes. Never null.
std::shared_ptr<FolderClaim> claimFolder(int folder);

/// Removes the claim's lock file, for a folder where it may have taken the
/// room a name needs: the claim's names are then left to no sweep. False
/// where the claim has none.
bool letGoOfLockFile(FolderClaim& claim);

/// While one lives, every claim the run makes stays after its last name is
/// gone, lock file and all, so that the steps of one save share one lock
/// file in each folder; the claims go with the last one (where no name
/// holds them still), or with the run's RunClaims where that ends first.
/// Where the run holds none, nothing is kept.
struct KeptClaims {
  RunClaims* run;  // the run's claims that it keeps, where there were any
  KeptClaims();
  KeptClaims(const KeptClaims&) = delete;
  KeptClaims& operator=(const KeptClaims&) = delete;
  ~KeptClaims();
};

/// The next name of the claim's own, not yet made; with `putBackAs` an old
/// backup's, which a sweep puts back under that name (where the name would
/// be too long for the folder, it ends at the number's '-', and no sweep
/// takes it).
std::string claimedName(FolderClaim& claim, const std::string& putBackAs = "");

/// Sweeps `folder` of what killed runs of this user left (see above).
/// Quiet: whatever cannot be looked at, locked, removed or put back stays
/// as it is.
void sweepLeftNames(int folder);

/// What a listing of a folder met of the pattern, token by token: for a
/// sweep by a caller that lists the folder anyway.
struct LeftNames {
  struct OfToken {
    bool lockFile = false;
    std::vector<std::string> removed;  // names that go
    // Names of old backups set aside, each with the name it goes back under.
    std::vector<std::pair<std::string, std::string>> putBack;
  };
  std::map<std::string, OfToken> tokens;
};

/// Notes `name`, met in a listing, where it is of the pattern.
void noteLeftName(const char* name, LeftNames& left);

/// Sweeps `folder` as sweepLeftNames does, of the names a listing of it
/// noted.
void sweepNotedNames(int folder, const LeftNames& left);
