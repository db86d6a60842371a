// The benchmark of whole runs on large saved games, run by hand:
//
//   build/bench/tavrin_bench [runs] [another tavrin]
//
// It makes its own inputs (the 6 KiB sample, random saved games of 1, 16
// and 64 MiB with the party near the end at an unaligned bit offset, and
// two 64 MiB files built against the search), runs the real tavrin with a
// one-line QUIT script on each, copies the same file with cp and an fsync
// as the baseline, and times the phases of a run in-process, the copy in
// the history of saves apart. Medians of several runs. Then the peak
// memory of 200,000 assignments, whose UNDO steps the run keeps, against
// 10. Another tavrin given (a build from before a change) runs beside this
// one, turn by turn, on every input.
#include <fcntl.h>
#include <malloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bits/bit_image.h"
#include "driver/run_world.h"
#include "files/run_claim.h"
#include "history/save_history.h"
#include "process/freeing_threads.h"
#include "records/character_record.h"
#include "records/locator.h"
#include "records/party_codec.h"
#include "saved_game/save_world.h"
#include "saved_game/saved_game_load.h"
#include "saved_game/saved_game_lock.h"
#include "saved_game/write_back.h"
#include "tools/sample_game.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = std::size_t{1} << 20;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The party close to the end, on no byte boundary.
int64_t partyBitNearEnd(std::size_t bytes) {
  return static_cast<int64_t>(bytes) * 8 - 4 * fixtures::kRecordBits - 8 * 1000 - 3;
}

Bytes randomBytes(std::size_t count, uint64_t seed) {
  std::mt19937_64 generator(seed);
  Bytes bytes(count);
  for (std::size_t i = 0; i + 8 <= count; i += 8) {
    uint64_t word = generator();
    std::copy_n(reinterpret_cast<const uint8_t*>(&word), 8, bytes.begin() + static_cast<long>(i));
  }
  return bytes;
}

// Tiles a 49-bit period: 49 bits fill exactly 49 bytes eight times over.
Bytes tiled(const std::string& period, std::size_t count) {
  Bytes tile(period.size());
  for (std::size_t bit = 0; bit < 8 * tile.size(); ++bit)
    if (period[bit % period.size()] == '1') tile[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = tile[i % tile.size()];
  return bytes;
}

// Almost every position matches 48 of the pattern's 49 bits.
Bytes nearMatches(const std::string& name, std::size_t count) {
  std::string period = namePattern(name);
  period.back() = period.back() == '0' ? '1' : '0';
  return tiled(period, count);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out)) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

struct Measured {
  double seconds;
  long peakKiB;
  int status;
};

// Runs a program with no input and no output; returns its wall time, peak
// resident memory and exit status.
Measured runProgram(const std::vector<std::string>& args) {
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  return {secondsSince(start), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// cp of the file and an fsync of the copy, and of its folder when asked.
double copyWithFsync(const std::string& from, const std::string& to, bool syncFolder) {
  auto start = Clock::now();
  runProgram({"/bin/cp", from, to});
  int fd = open(to.c_str(), O_RDONLY);
  fsync(fd);
  close(fd);
  if (syncFolder) {
    int folder = open(std::filesystem::path(to).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    fsync(folder);
    close(folder);
  }
  double seconds = secondsSince(start);
  std::filesystem::remove(to);
  return seconds;
}

struct Input {
  std::string label;
  std::string path;
  std::string name;
  std::size_t bytes;
  bool baselineSyncsFolder = false;  // the baseline syncs the copy's folder too
};

// The runs of one tavrin on one input, each beside the cp + fsync made
// right after it.
struct Runs {
  std::vector<double> tavrin, copy;
  long peakKiB = 0;
  int status = 0;
};

// One run of `executable` on the input, then the baseline.
void runOnce(const std::string& executable, const Input& input, const std::string& script,
             Runs& runs) {
  Measured m = runProgram({executable, input.path, input.name, script});
  runs.tavrin.push_back(m.seconds);
  runs.peakKiB = std::max(runs.peakKiB, m.peakKiB);
  runs.status = m.status;
  runs.copy.push_back(copyWithFsync(input.path, input.path + ".copy", input.baselineSyncsFolder));
}

// The median of the ratios of runs made side by side, one pair at a time:
// a pause of the machine's then slows both of a pair.
double pairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return median(ratios);
}

double bytesPerByte(const Runs& runs, const Input& input) {
  return static_cast<double>(runs.peakKiB) * 1024.0 / static_cast<double>(input.bytes);
}

// This tavrin and, when given, the other one, on one input.
struct Side {
  Runs now, before;
};

// Every input in turn, round after round, each run of this tavrin beside
// one of the other, so that all of them meet the machine as it is. Each
// round begins one input further on: what the input before leaves of the
// memory falls on each in turn. A first round, not counted, meets the
// machine's cold memory.
std::vector<Side> measureAll(const std::vector<Input>& inputs, const std::string& script, int runs,
                             const std::string& before) {
  std::vector<Side> sides(inputs.size());
  Side uncounted;
  for (int round = -1; round < runs; ++round) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      std::size_t i = (k + static_cast<std::size_t>(round + 1)) % inputs.size();
      Side& side = round < 0 ? uncounted : sides[i];
      runOnce(TAVRIN_EXECUTABLE, inputs[i], script, side.now);
      if (!before.empty()) runOnce(before, inputs[i], script, side.before);
    }
  }
  return sides;
}

// A script of `count` assignments, each a step that UNDO could take back,
// then ABORT.
std::string assignmentScript(const std::string& dir, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "A=" + std::to_string(i % 1000) + "\n";
  text += "ABORT\n";
  std::string path = dir + "/assign" + std::to_string(count) + ".tvr";
  writeFile(path, Bytes(text.begin(), text.end()));
  return path;
}

// How much more peak memory a run of many assignments takes than one of a
// few, in MiB.
double undoStepsMiB(const Input& input, const std::string& dir, int runs) {
  std::vector<Input> one = {input};
  long few = measureAll(one, assignmentScript(dir, 10), runs, "")[0].now.peakKiB;
  long many = measureAll(one, assignmentScript(dir, 200000), runs, "")[0].now.peakKiB;
  std::printf("\n%s, 10 assignments: peak %.1f MiB; 200,000: %.1f MiB\n", input.label.c_str(),
              static_cast<double>(few) / 1024.0, static_cast<double>(many) / 1024.0);
  return static_cast<double>(many - few) / 1024.0;
}

// The world of the benchmark's phases, built as a run builds its own.
const SaveWorld& benchWorld() {
  static const SaveWorld world = buildSaveWorld();
  return world;
}

// Each phase's time in every run.
struct Phases {
  std::vector<double> loadAndSearch, records, save, withoutHistory, history, fsyncAlone, copy;
};

double timed(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return secondsSince(start);
}

// What the fsync alone costs: as many bytes written, then synced.
double fsyncAlone(const Input& input) {
  Bytes bytes(input.bytes, 0x5A);
  std::string probe = input.path + ".fsync";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
  double seconds = timed([&] { fsync(fd); });
  close(fd);
  std::filesystem::remove(probe);
  return seconds;
}

// The copy in the history of the backup that the save just made, as a run
// keeps it after its save.
double historyCopy(const Input& input) {
  std::filesystem::path path(input.path);
  std::string backup = backupName(path.filename().string());
  int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  double seconds = timed([&] {
    const SaveWorld& world = benchWorld();
    HistoryCopy kept = keepCopy(folder, backup, input.path, world.clock(), world.stateHome);
    if (!kept.kept()) std::printf("history copy: %s\n", failureReason(kept.failure));
  });
  close(folder);
  return seconds;
}

// A run's phases in-process, each as the run does it, beside cp + fsync.
Phases measurePhases(const Input& input, int runs) {
  Phases p;
  for (int run = 0; run < runs; ++run) {
    BitImageHandle image;
    BitSearch search;
    SavedGameFile file;
    Party party;
    p.loadAndSearch.push_back(timed([&] {
      startCharacterSearch(search, input.name);
      loadBitImage(input.path, file, image, &search, benchWorld().cores);
    }));
    int32_t found = foundCharacter(*image, search);
    p.records.push_back(timed([&] {
      decodeParty(*image, found, party, false, NoteSink{});
      encodeParty(*image, found, party, NoteSink{});
    }));
    p.save.push_back(timed([&] {
      SavedGameLock lock;
      lockSavedGame(file, benchWorld().lockWaitMilliseconds, lock);
      saveBitImage(file, *image, lock, nullptr, benchWorld().cores);
    }));
    p.withoutHistory.push_back(p.loadAndSearch.back() + p.records.back() + p.save.back());
    p.history.push_back(historyCopy(input));
    p.fsyncAlone.push_back(fsyncAlone(input));
    p.copy.push_back(copyWithFsync(input.path, input.path + ".copy", false));
  }
  return p;
}

// How the newest file in the history folder holds its bytes.
std::string howCopiesAreMade() {
  std::filesystem::path newest;
  for (const auto& entry : std::filesystem::directory_iterator(historyFolderIn(benchWorld().stateHome)))
    if (entry.is_regular_file() &&
        (newest.empty() || entry.last_write_time() > std::filesystem::last_write_time(newest)))
      newest = entry.path();
  struct stat info;
  if (newest.empty() || stat(newest.c_str(), &info) != 0) return "none";
  if (info.st_nlink > 1) return "a hard link";
  int fd = open(newest.c_str(), O_RDONLY);
  // Room for the map and its first extent.
  alignas(struct fiemap) char query[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
  auto* map = reinterpret_cast<struct fiemap*>(query);
  map->fm_length = ~uint64_t{0};
  map->fm_extent_count = 1;
  bool shared = ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0 &&
                (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED);
  close(fd);
  return shared ? "a clone" : "a copy";
}

void verdict(const char* what, double value, double limit, double before = -1) {
  std::printf("  %-66s %6.2f  (at most %.2f)  %-7s", what, value, limit,
              value <= limit ? "met" : "NOT MET");
  if (before >= 0) std::printf("  before %.2f", before);
  std::printf("\n");
}

Input writeInput(const std::string& label, const std::string& path, const std::string& name,
                 const Bytes& bytes) {
  writeFile(path, bytes);
  return {label, path, name, bytes.size()};
}

// A name that no input holds: seven codes of 127, whose pattern is 49 set
// bits. A run that finds nothing loads and searches the whole file, then
// stops; a name that holds no letter is refused before the load.
constexpr const char* kAbsentName = "\x7f\x7f\x7f\x7f\x7f\x7f\x7f";

// The saved games measured, written in `dir`, each with the sample party;
// the two inputs searched for kAbsentName find nothing.
std::vector<Input> writeInputs(const std::string& dir) {
  const auto party = fixtures::sampleParty();
  const std::string leader = party[0].firstName;
  std::vector<Input> inputs;
  // The sample as the project ships it.
  inputs.push_back(writeInput("the 6 KiB sample", dir + "/sample.sav", leader,
                              fixtures::buildSavedGame(party, 8 * 2345 + 3, 6144, 2026)));
  inputs.back().baselineSyncsFolder = true;
  for (std::size_t mib : {1, 16, 64}) {
    Bytes bytes = randomBytes(mib * kMiB, mib);
    fixtures::plantParty(bytes, party, partyBitNearEnd(bytes.size()));
    std::string name = "random" + std::to_string(mib);
    inputs.push_back(writeInput("random " + std::to_string(mib) + " MiB", dir + "/" + name + ".sav",
                                leader, bytes));
  }
  Bytes near = nearMatches(leader, 64 * kMiB);
  fixtures::plantParty(near, party, partyBitNearEnd(near.size()));
  inputs.push_back(writeInput("64 MiB of near matches of the name", dir + "/near.sav", leader, near));
  inputs.push_back(
      {"random 64 MiB, absent name (not found)", inputs[3].path, kAbsentName, 64 * kMiB});
  inputs.push_back(writeInput("64 MiB of 48 ones and a zero, absent name", dir + "/ones.sav",
                              kAbsentName, tiled(std::string(48, '1') + "0", 64 * kMiB)));
  return inputs;
}

enum InputRow { kSample, kRandom1, kRandom16, kRandom64, kNear, kAbsent, kOnes };

void printRow(const char* label, const Runs& r, const Input& input) {
  std::printf("%-42s %9.3f %11.3f %7.2f %9.1f %7.2f %5d\n", label, median(r.tavrin), median(r.copy),
              pairedRatio(r.tavrin, r.copy), static_cast<double>(r.peakKiB) / 1024.0,
              bytesPerByte(r, input), r.status);
}

std::vector<Side> measureInputs(const std::vector<Input>& inputs, const std::string& script,
                                int runs, const std::string& before) {
  std::vector<Side> sides = measureAll(inputs, script, runs, before);
  std::printf("%-42s %9s %11s %7s %9s %7s %5s\n", "input", "tavrin s", "cp+fsync s", "ratio",
              "peak MiB", "B/byte", "exit");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    printRow(inputs[i].label.c_str(), sides[i].now, inputs[i]);
    if (!before.empty()) printRow("  the other tavrin", sides[i].before, inputs[i]);
  }
  std::printf("  (ratios are medians of the ratios of runs side by side; the sample's\n"
              "  baseline syncs the copy's folder too)\n");
  return sides;
}

void printPhases(const Phases& p, const Input& input) {
  std::printf("\nPhases of a run on %s (in-process):\n", input.label.c_str());
  std::printf("  load and search %.3f s, decode and encode %.6f s, save %.3f s (fsync alone %.3f s)\n",
              median(p.loadAndSearch), median(p.records), median(p.save), median(p.fsyncAlone));
  std::printf("  history copy %.3f s, made as %s; cp + fsync %.3f s\n", median(p.history),
              howCopiesAreMade().c_str(), median(p.copy));
}

// The figures of the targets, for this tavrin or the other.
struct Figures {
  double whole, near, ones, sizes, bytesPerByte, sample;
};

Figures figuresOf(const std::vector<Input>& in, const std::vector<Side>& sides, Runs Side::*which) {
  auto runs = [&](InputRow row) -> const Runs& { return sides[row].*which; };
  return {pairedRatio(runs(kRandom64).tavrin, runs(kRandom64).copy),
          pairedRatio(runs(kNear).tavrin, runs(kRandom64).tavrin),
          pairedRatio(runs(kOnes).tavrin, runs(kAbsent).tavrin),
          pairedRatio(runs(kRandom64).tavrin, runs(kRandom16).tavrin),
          bytesPerByte(runs(kRandom64), in[kRandom64]),
          pairedRatio(runs(kSample).tavrin, runs(kSample).copy)};
}

void printTargets(const std::vector<Input>& in, const std::vector<Side>& sides, const Phases& p,
                  double undoMiB, bool withBefore) {
  Figures now = figuresOf(in, sides, &Side::now);
  Figures before = withBefore ? figuresOf(in, sides, &Side::before) : Figures{-1, -1, -1, -1, -1, -1};
  std::printf("\nTargets (history copies made as %s):\n", howCopiesAreMade().c_str());
  verdict("whole QUIT run on random 64 MiB / (cp + fsync)", now.whole, 3.2, before.whole);
  verdict("load, search, decode, encode, save on 64 MiB / (cp + fsync)",
          pairedRatio(p.withoutHistory, p.copy), 2.5);
  verdict("history copy alone / (cp + fsync)", pairedRatio(p.history, p.copy), 1.2);
  verdict("near matches / random, same size and name", now.near, 1.2, before.near);
  verdict("48 ones and a zero / random, absent name", now.ones, 1.2, before.ones);
  verdict("64 MiB run / 16 MiB run", now.sizes, 4.3, before.sizes);
  verdict("peak memory on 64 MiB, bytes per byte", now.bytesPerByte, 8.3, before.bytesPerByte);
  verdict("QUIT on the 6 KiB sample / (cp + fsync of the copy and its folder)", now.sample, 2.0,
          before.sample);
  verdict("200,000 assignments against 10, more peak memory in MiB", undoMiB, 32);
}

}  // namespace

int main(int argc, char** argv) {
  // A forked child begins with the benchmark's resident pages, and they
  // count in the peak that wait4 gives for the run: large blocks freed
  // here must go back to the system, not stay in the heap.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The files the phases remove are freed apart, and their names share the
  // claims on their folders, as in a run.
  RemovedFiles freeing;
  RunClaims claims;
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string before = argc > 2 ? argv[2] : "";
  std::string dir = (std::filesystem::temp_directory_path() / "tavrin-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // The runs keep their history of saves beside the saved games, on the
  // same file system, and never in the home of whoever runs the benchmark.
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  std::string script = dir + "/quit.tvr";
  writeFile(script, Bytes{'Q', 'U', 'I', 'T', '\n'});
  std::vector<Input> inputs = writeInputs(dir);

  std::printf("Tavrin benchmark: medians of %d runs, %ld cores\n\n", runs, sysconf(_SC_NPROCESSORS_ONLN));
  // The small runs' peaks first, while the benchmark itself is small.
  double undoMiB = undoStepsMiB(inputs[kRandom1], dir, runs);
  std::vector<Side> sides = measureInputs(inputs, script, runs, before);
  Phases phases = measurePhases(inputs[kRandom64], runs);
  printPhases(phases, inputs[kRandom64]);
  printTargets(inputs, sides, phases, undoMiB, !before.empty());
  std::filesystem::remove_all(dir);
  return 0;
}
