// The one way a path is cut into names: at each '/', and a path that ends
// in '/' ending in ".", so that its last name must be a folder.
#pragma once

#include <deque>
#include <string>

/// A path cut at its last '/'.
struct PathParts {
  std::string folder;  // "." without a '/', "/" for a name in the root, else the path before it
  std::string name;    // the last name, "." when the path ends in '/'
};

/// Where the last name of `path` begins: after its last '/', or at 0.
std::size_t lastNameStart(const std::string& path);

/// `path` cut at its last '/'.
PathParts splitPath(const std::string& path);

/// The names of `path`, in order, empty ones left out; a path that ends in
/// '/' ends in ".".
std::deque<std::string> namesOf(const std::string& path);

/// The path of the file `name` in the open `folder`: the folder's path as
/// the system tells it now, checked to lead back to that same folder, then
/// the name. False when it cannot be known: the folder was removed, or lies
/// where no path from here leads.
bool realPathOf(int folder, const std::string& name, std::string& path);
