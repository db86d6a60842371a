/*
 * Checks that a difference in any single part of an identity is noticed, and that a file id
 * depends on the file reached, not on how its path is spelled. The first test uses made-up values
 * alone; the second makes real files and a symbolic link in a temporary folder.
 */
#include "files/file_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "tests/test_support.h"

using testing_support::TempDir;
using testing_support::writeFileText;

namespace {

// Any one part of the identity that differs makes another file or version.
TEST(FileIdentity, IdentityDiffersInAnyOnePart) {
  const FileIdentity base = {{11, 22}, 4096, {1000, 500}, {2000, 700}};
  const std::pair<const char*, std::function<void(FileIdentity&)>> changes[] = {
      {"device", [](FileIdentity& id) { id.id.device = 12; }},
      {"inode", [](FileIdentity& id) { id.id.inode = 23; }},
      {"size", [](FileIdentity& id) { id.size = 4097; }},
      {"modified, seconds", [](FileIdentity& id) { id.modified.tv_sec = 1001; }},
      {"modified, nanoseconds", [](FileIdentity& id) { id.modified.tv_nsec = 501; }},
      {"changed, seconds", [](FileIdentity& id) { id.changed.tv_sec = 2001; }},
      {"changed, nanoseconds", [](FileIdentity& id) { id.changed.tv_nsec = 701; }},
  };
  EXPECT_TRUE(sameIdentity(base, base));
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // A fresh copy for each change, so that exactly one part differs from the base.
    FileIdentity other = base;
    change(other);
    EXPECT_FALSE(sameIdentity(base, other));
    EXPECT_FALSE(sameIdentity(other, base));
  }
}

TEST(FileIdentity, FileIdFollowsLinksAndNames) {
  TempDir dir;
  writeFileText(dir.file("a"), "a");
  writeFileText(dir.file("b"), "b");
  // The relative target is looked up from the link's own folder, not from where the test runs.
  ASSERT_EQ(symlink("a", dir.file("link").c_str()), 0);
  ASSERT_TRUE(fileIdOf(dir.file("a")));
  EXPECT_EQ(fileIdOf(dir.file("link")), fileIdOf(dir.file("a")));
  // Leaves the folder and comes back by its name: for a folder /tmp/x the path is /tmp/x/../x/a.
  EXPECT_EQ(fileIdOf(dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + "/a"),
            fileIdOf(dir.file("a")));
  EXPECT_NE(fileIdOf(dir.file("b")), fileIdOf(dir.file("a")));
  EXPECT_FALSE(fileIdOf(dir.file("missing")));
}

}  // namespace
