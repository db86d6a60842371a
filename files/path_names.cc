#include "files/path_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
  if (!path.empty() && path.back() == '/') names.push_back(".");
  return names;
}

bool realPathOf(int folder, const std::string& name, std::string& path) {
  std::string link = "/proc/self/fd/" + std::to_string(folder);
  std::vector<char> buffer(4096);
  ssize_t got;
  while ((got = readlink(link.c_str(), buffer.data(), buffer.size())) >= 0 &&
         static_cast<std::size_t>(got) == buffer.size())
    buffer.resize(2 * buffer.size());
  if (got <= 0 || buffer[0] != '/') return false;
  std::string where(buffer.data(), static_cast<std::size_t>(got));
  // A removed folder is told as its old path and " (deleted)", and one out
  // of reach by a path from another root: the path must lead back to it.
  struct stat held, found;
  if (fstat(folder, &held) != 0 || stat(where.c_str(), &found) != 0 ||
      held.st_dev != found.st_dev || held.st_ino != found.st_ino)
    return false;
  path = (where.back() == '/' ? where : where + '/') + name;
  return true;
}
