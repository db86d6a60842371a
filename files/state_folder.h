// The folder where the program keeps what outlives a run: the line editor's
// history and the copies of earlier saves. It follows the base directory
// rules for state: $XDG_STATE_HOME/tavrin where that is an absolute path,
// else ~/.local/state/tavrin. These two variables are all the program reads
// from its environment.
#pragma once

#include <string>

/// The program's state folder, without a trailing '/'; empty when neither
/// XDG_STATE_HOME (absolute) nor HOME is set.
std::string stateFolderPath();

/// Makes each folder of the absolute `path` that is missing, with the
/// permission bits 0700 whatever the umask. False, with errno, when `path`
/// is no folder afterwards.
bool makeFolders(const std::string& path);
