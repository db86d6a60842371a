// A load that cannot have the memory it needs, for the image or for the
// blocks it reads the file in, says so and ends, whichever allocation it
// was; end to end with the real tavrin and the tests' fault library.
#include <gtest/gtest.h>

#include <string>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::preloading;
using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(OutOfMemory, EveryAllocationOfTheLoadFailsWithOneMessage) {
  struct Case {
    const char* what;
    std::size_t bytes;
    const char* failing;  // which aligned_alloc of the run finds no memory
  };
  // A large image is allocated in whole huge pages, a small one otherwise;
  // the load reads in two batches of blocks.
  const Case cases[] = {
      {"the image of a large game", 9 * kMiB, "TAVRIN_FAIL_ALLOC=1"},
      {"the first batch of blocks", 9 * kMiB, "TAVRIN_FAIL_ALLOC=2"},
      {"the second batch of blocks", 9 * kMiB, "TAVRIN_FAIL_ALLOC=3"},
      {"a small game's first batch", 4096, "TAVRIN_FAIL_ALLOC=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes game = end_to_end::sampleGameAt(8 * 1200 + 5, c.bytes, 13);
    writeFileBytes(dir.file("game.sav"), game);
    for (const char* form : {"--json", "edit"}) {
      SCOPED_TRACE(form);
      const bool editing = std::string(form) == "edit";
      std::vector<std::string> args = {"game.sav", "elskar"};
      if (!editing) args.insert(args.begin(), form);
      RunResult run =
          runTavrin(dir.path(), args, "A=1\nQUIT\n", preloading(TAVRIN_SAVE_FAULTS, {c.failing}));
      EXPECT_EQ(run.out, editing ? end_to_end::kBanner : "");
      EXPECT_EQ(run.err, "ERROR: Could not allocate memory to unpack saved game\n");
      EXPECT_EQ(run.status, 10);
      EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
      EXPECT_EQ(dir.list(), (Names{"game.sav"}));
    }
  }
}

}  // namespace
