// The folder where the program keeps what outlives a run: the line editor's
// history and the copies of earlier saves. It follows the base directory
// rules for state: $XDG_STATE_HOME/tavrin where that is an absolute path,
// else ~/.local/state/tavrin. These two variables are all the program reads
// from its environment, and only the builder of the run's world reads them
// (driver/run_world.cc); what is here is handed their values.
//
// What the program keeps there must be its user's alone, so a folder of its
// own is used only when the state folder and every folder below it on the
// way belong to the user running the program and are writable by nobody
// else; those below are never reached through a symbolic link at their own
// name (the state folder itself may be one, as tools that keep a home's
// dot-files make it).
#pragma once

#include <initializer_list>
#include <string>

#include "files/descriptor.h"
#include "files/failure.h"

/// The program's own folder's name in the base folder for state.
inline constexpr const char* kStateFolderName = "tavrin";

/// The base folder for state, from the values of XDG_STATE_HOME and HOME
/// (null where unset): XDG_STATE_HOME where it is an absolute path, else
/// HOME's .local/state; empty when neither gives one.
std::string stateHomeFrom(const char* xdgStateHome, const char* home);

/// Makes each folder of the absolute `path` that is missing, with the
/// permission bits 0700 whatever the umask, but only below a folder of this
/// user's or root's (kOpen with EACCES, and nothing made, below another
/// user's). kOpen, with errno, when `path` is no folder afterwards; the
/// failure's subject is `path`.
Failure makeFolders(const std::string& path);

/// A folder of the program's own, opened, or why not.
struct OwnFolder {
  Descriptor fd;    // open for reading, when it was opened
  Failure failure;  // why not: the system's reason (kOpen), a folder on the way that is
                    // not there and was not to be made (kMissing), or what is wrong with
                    // the subject, the folder at fault as its path was built (kRefused,
                    // and the cause); the subject is "" but for kRefused
};

/// Opens the folder reached from `home` through `names`, one below the
/// other, checking each on the way down (the first at fault is told). With
/// `make` the missing ones, `home` included, are made private, but only
/// once every one that is there has passed, and never below a folder of
/// another user's but root's (that folder is the one at fault).
OwnFolder openOwnFolder(const std::string& home, std::initializer_list<const char*> names,
                        bool make);

/// The words after a folder's quoted path that tell what is wrong with it.
inline constexpr const char* kOtherOwnersFolder = "belongs to another user";
inline constexpr const char* kFolderWritableByOthers = "is writable by others";
inline constexpr const char* kFolderIsALink = "is a symbolic link";
