/*
 * Cuts paths by their slashes alone, without asking the file system, so ".." stays a name.
 */
#include "os/path_names.h"

std::size_t lastNameStart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

PathParts splitPath(const std::string& path) {
  std::size_t start = lastNameStart(path);
  // A path that ends in '/' names a folder.
  std::string name = start < path.size() ? path.substr(start) : std::string(".");
  if (start == 0) return {".", name};
  if (start == 1) return {"/", name};
  // For "a/b/c" the name starts at 4, so the folder is the first 3 characters, "a/b".
  return {path.substr(0, start - 1), name};
}

std::deque<std::string> namesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // The loop drops the empty piece after a last '/'; this puts "." in its place.
  if (!path.empty() && path.back() == '/') names.push_back(".");
  return names;
}
