/*
 * Saves bit images over files in temporary folders and checks the bytes, names and failures that
 * are left on disk. Apart from the table of backup names and the test of a second save, each test
 * writes a file, loads it, may edit the image or take the file away, and saves through savedOver.
 * That helper locates and locks the path afresh, so a save meets whatever stands there by then,
 * even nothing. Write failures are provoked in a forked child under a file-size limit, which
 * leaves the test process itself unlimited; the child answers through its exit status and a log.
 */
#include "saved_game/write_back.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "saved_game/saved_game_load.h"
#include "tests/test_support.h"

using testing_support::everyByteValue;
using testing_support::readFileBytes;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using Names = std::vector<std::string>;

namespace {

// The image saved over the file that `path` leads to now, opened for
// writing and locked first as a save does: a path that cannot be followed,
// a file that may not be written or a lock that another save keeps fails
// at opening.
SaveResult savedOver(const std::string& path, const BitImage& image) {
  SavedGameFile file;
  SavedGameLock lock;
  SaveResult result;
  if (Failure failed = locateSavedGame(path, file)) {
    result.failure = failed;
    return result;
  }
  if (Failure locked = lockSavedGame(file, 0, lock)) {
    // A failed lock keeps only its error number and is told as kOpen, whereas a failure to locate
    // the file is passed on as it came.
    result.failure = Failure{FailedStep::kOpen, locked.error, nullptr};
    return result;
  }
  return saveBitImage(file, image, lock);
}

TEST(WriteBack, BackupNameStaysBesideTheFile) {
  // Dots in the directory part do not count, so GAMES.V2/SAVE1 is not cut at V2. In ".hidden.sav"
  // the search skips the leading dot and cuts at the second one, giving ".hidden.bak"; "SAVE.bak"
  // would be cut back to itself, so it grows to "SAVE.bak.bak".
  const std::pair<const char*, const char*> cases[] = {
      {"SAVE.DAT", "SAVE.bak"},
      {"SAVE", "SAVE.bak"},
      {"SAVE.OLD.DAT", "SAVE.bak"},
      {"party.", "party.bak"},
      {"GAMES.V2/SAVE1", "GAMES.V2/SAVE1.bak"},
      {"./party.sav", "./party.bak"},
      {"../saves/game.dat", "../saves/game.bak"},
      {"dir/.hidden", "dir/.hidden.bak"},
      {"dir/.hidden.sav", "dir/.hidden.bak"},
      {"SAVE.bak", "SAVE.bak.bak"},
      {"/abs/x.y/z.sav", "/abs/x.y/z.bak"},
  };
  for (const auto& [path, backup] : cases) EXPECT_EQ(backupName(path), backup) << path;
}

TEST(WriteBack, UnchangedImageSavesByteIdenticalWithBackup) {
  TempDir dir;
  std::string path = dir.file("all.sav");
  writeFileBytes(path, everyByteValue());
  writeFileBytes(dir.file("all.bak"), {1, 2, 3});  // an old backup gives way
  BitImageHandle image = loadBitImage(path);
  ASSERT_TRUE(image);
  SaveResult saved = savedOver(path, *image);
  EXPECT_TRUE(saved.saved);
  EXPECT_EQ(saved.paddedBits, 0);
  EXPECT_EQ(image->position, 0);  // the image is only read
  EXPECT_EQ(readFileBytes(path), everyByteValue());
  EXPECT_EQ(readFileBytes(dir.file("all.bak")), everyByteValue());
  // The listing is compared whole, so a temporary name left over from writing the new file or from
  // setting the old backup aside would fail here.
  EXPECT_EQ(dir.list(), (Names{"all.bak", "all.sav"}));
}

TEST(WriteBack, KeepsPermissionBits) {
  TempDir dir;
  std::string path = dir.file("game.sav");
  writeFileBytes(path, {7});
  // The mode is set by chmod, which the umask does not touch. A save normally puts a new file
  // under the name, so these bits survive only if the save carries them over.
  chmod(path.c_str(), 0640);
  BitImageHandle image = loadBitImage(path);
  ASSERT_TRUE(savedOver(path, *image).saved);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(WriteBack, EmptyImageWritesEmptyFile) {
  TempDir dir;
  std::string path = dir.file("empty.sav");
  writeFileBytes(path, {});
  BitImageHandle image = loadBitImage(path);
  SaveResult saved = savedOver(path, *image);
  EXPECT_TRUE(saved.saved);
  EXPECT_EQ(saved.paddedBits, 0);
  // An empty previous file still counts as one to back up, unlike a missing one.
  EXPECT_EQ(dir.list(), (Names{"empty.bak", "empty.sav"}));
  EXPECT_TRUE(readFileBytes(path).empty());
}

TEST(WriteBack, SkipsCharactersThatAreNoBitsAndPadsTheTail) {
  TempDir dir;
  std::string path = dir.file("t.sav");
  writeFileBytes(path, {0xFF, 0xFF, 0x00});
  BitImageHandle image = loadBitImage(path);
  seekBits(*image, 3, seekFromStart);
  writeBits("x", 1, *image, NoteSink{});  // every later bit moves one place forward
  seekBits(*image, 20, seekFromStart);
  writeBits("1?1", 3, *image, NoteSink{});
  SaveResult saved = savedOver(path, *image);
  EXPECT_TRUE(saved.saved);
  // The 24 characters lose the 'x' and the '?', which leaves 22 bits: two whole bytes and 6 bits,
  // so 2 are added.
  EXPECT_EQ(saved.paddedBits, 2);
  // fifteen ones, then 0000 1 1 0 and two bits of padding
  EXPECT_EQ(readFileBytes(path), (std::vector<uint8_t>{0xFF, 0xFE, 0x18}));
}

TEST(WriteBack, PacksLargeImagesAcrossBlocks) {
  TempDir dir;
  std::string path = dir.file("big.sav");
  std::vector<uint8_t> bytes(3 << 20);
  // The byte is bits 13 to 20 of the product, so it differs between neighbouring blocks, and a
  // block written in the wrong place would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  writeFileBytes(path, bytes);
  BitImageHandle image = loadBitImage(path);
  ASSERT_TRUE(savedOver(path, *image).saved);
  EXPECT_EQ(readFileBytes(path), bytes);
}

TEST(WriteBack, SizesJustOverTheBlockBoundariesSaveBackByteForByte) {
  // The load reads and the save writes in blocks, and large images sit on
  // pages of 2 MiB: a few bytes past each boundary.
  for (std::size_t size : {std::size_t{256 << 10} + 1, std::size_t{256 << 10} + 7,
                           std::size_t{2 << 20} + 1, std::size_t{2 << 20} + 5}) {
    SCOPED_TRACE(size);
    TempDir dir;
    std::string path = dir.file("edge.sav");
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 167) ^ (i >> 9));
    writeFileBytes(path, bytes);
    BitImageHandle image = loadBitImage(path);
    ASSERT_TRUE(image);
    // The image holds one character for each bit, so 262145 bytes become 2097160 characters, 8
    // past 2 MiB: the smaller sizes cross the page boundary in memory, the larger ones in the file
    // as well.
    EXPECT_EQ(image->length, static_cast<int32_t>(8 * size));
    SaveResult saved = savedOver(path, *image);
    ASSERT_TRUE(saved.saved);
    EXPECT_EQ(saved.paddedBits, 0);
    EXPECT_EQ(readFileBytes(path), bytes);
    EXPECT_EQ(readFileBytes(dir.file("edge.bak")), bytes);
  }
}

// A second save of the same run finds the file as the first one left it.
TEST(WriteBack, SavedFileIsTheFileLoadedForTheNextSave) {
  TempDir dir;
  std::string path = dir.file("game.sav");
  for (bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "rewritten in place" : "replaced by rename");
    writeFileBytes(path, {0x41});
    // A second name for the file makes the save rewrite it in place, since a rename would leave
    // other.sav with the old contents.
    if (secondName) link(path.c_str(), dir.file("other.sav").c_str());
    SavedGameFile file;
    BitImageHandle image;
    ASSERT_FALSE(loadBitImage(path, file, image));
    SavedGameLock lock;
    EXPECT_TRUE(saveBitImage(file, *image, lock).saved);
    EXPECT_FALSE(checkSavedGame(file));
    // The new contents are as long as the old, one byte, so the size alone cannot give the change
    // away.
    writeFileBytes(path, {0x42});
    EXPECT_EQ(checkSavedGame(file).step, FailedStep::kChanged);
    unlink(dir.file("other.sav").c_str());
  }
}

TEST(WriteBack, LinkedSaveStaysALink) {
  TempDir dir;
  mkdir(dir.file("real").c_str(), 0755);
  writeFileBytes(dir.file("real/game.sav"), {0x41});
  ASSERT_EQ(symlink("real/game.sav", dir.file("link.sav").c_str()), 0);
  BitImageHandle image = loadBitImage(dir.file("link.sav"));
  // Bit 7 is the last of the first byte: 0x41 is 01000001, and clearing it gives 0x40.
  seekBits(*image, 7, seekFromStart);
  writeBits("0", 1, *image, NoteSink{});
  ASSERT_TRUE(savedOver(dir.file("link.sav"), *image).saved);
  struct stat info;
  ASSERT_EQ(lstat(dir.file("link.sav").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(readFileBytes(dir.file("real/game.sav")), (std::vector<uint8_t>{0x40}));
  // The backup is named after the real file and stands beside it; no link.bak appears next to the
  // link.
  EXPECT_EQ(readFileBytes(dir.file("real/game.bak")), (std::vector<uint8_t>{0x41}));
  EXPECT_EQ(dir.list(), (Names{"link.sav", "real"}));
}

TEST(WriteBack, SavedGameGoneMeansNoBackup) {
  TempDir dir;
  std::string path = dir.file("gone.sav");
  writeFileBytes(path, {0x5A});
  BitImageHandle image = loadBitImage(path);
  // The image is already in memory, so the save can make the file anew, but no previous file is
  // there to back up.
  unlink(path.c_str());
  ASSERT_TRUE(savedOver(path, *image).saved);
  EXPECT_EQ(readFileBytes(path), (std::vector<uint8_t>{0x5A}));
  EXPECT_EQ(dir.list(), (Names{"gone.sav"}));
}

TEST(WriteBack, FolderGoneMeansNoOutputFile) {
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  std::string path = dir.file("saves/game.sav");
  writeFileBytes(path, {0x5A});
  BitImageHandle image = loadBitImage(path);
  unlink(path.c_str());
  rmdir(dir.file("saves").c_str());
  SaveResult saved = savedOver(path, *image);
  EXPECT_FALSE(saved.saved);
  EXPECT_EQ(saved.failure.step, FailedStep::kOpen);
  EXPECT_EQ(saved.failure.error, ENOENT);
}

// Saves in a child process that may write only `limit` bytes to any file;
// returns the child's result and what it told of the save: the 0-bits it
// added, whether it failed at opening, and the reason.
std::pair<int, std::string> saveUnderFileSizeLimit(const std::string& path, BitImage& image,
                                                   rlim_t limit, const std::string& log) {
  pid_t child = fork();
  if (child == 0) {
    std::FILE* err = std::fopen(log.c_str(), "w");
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with EFBIG instead, and the save can report it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
    SaveResult result = savedOver(path, image);
    std::fprintf(err, "%d bits, %s: %s", result.paddedBits,
                 result.failure.step == FailedStep::kOpen ? "open" : "write",
                 std::strerror(result.failure.error));
    // _exit does not flush stdio buffers, so the log has to be closed first or its text would be
    // lost. _exit also keeps the child from running the exit handlers it inherited from the test
    // process.
    std::fclose(err);
    _exit(result.saved ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which keeps a crash apart from a save that failed in good
  // order, 1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::readFileText(log)};
}

TEST(WriteBack, FailedWriteLeavesSavedGameAndBackupAsTheyWere) {
  TempDir dir;
  std::string path = dir.file("game.sav");
  std::vector<uint8_t> old(64 << 10, 0x33);
  writeFileBytes(path, old);
  writeFileBytes(dir.file("game.bak"), {9, 9});
  BitImageHandle image = loadBitImage(path);
  // This turns the first byte from 0x33 into 0x03, so even a partial write over the saved game
  // would show in the comparison below.
  writeBits("0000", 4, *image, NoteSink{});
  std::string log = dir.path() + "-log";
  auto [failed, message] = saveUnderFileSizeLimit(path, *image, 4096, log);
  unlink(log.c_str());
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(message, "0 bits, write: File too large");
  EXPECT_EQ(readFileBytes(path), old);
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
}

// The last byte, padded with zero bits, can fail to be written like any
// other.
TEST(WriteBack, FailedWriteOfThePaddedLastByteIsAFailure) {
  TempDir dir;
  std::string path = dir.file("game.sav");
  std::vector<uint8_t> old(256, 0x33);
  writeFileBytes(path, old);
  BitImageHandle image = loadBitImage(path);
  writeBits("x", 1, *image, NoteSink{});  // no bit: 255 whole bytes and 7 bits are left
  std::string log = dir.path() + "-log";  // its messages fit under the limit too
  // The image now packs to 255 whole bytes and one padded byte. A limit of 255 lets the whole
  // bytes through and refuses the 256th, and the padding is still told although the save failed.
  auto [failed, message] = saveUnderFileSizeLimit(path, *image, 255, log);
  unlink(log.c_str());
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(message, "1 bits, write: File too large");
  EXPECT_EQ(readFileBytes(path), old);
  // No game.bak is here because the new file is written whole before the old one is linked to its
  // backup name.
  EXPECT_EQ(dir.list(), (Names{"game.sav"}));
}

}  // namespace
