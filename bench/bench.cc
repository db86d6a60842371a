// The benchmark of whole runs on large saved games, run by hand:
//
//   build/bench/tavrin_bench [runs]
//
// It makes its own inputs (random saved games of 1, 16 and 64 MiB with the
// party near the end at an unaligned bit offset, and two 64 MiB files built
// against the search), runs the real tavrin with a one-line QUIT script on
// each, copies the same file with cp and an fsync as the baseline, and
// times the phases of a run in-process. Medians of several runs. Then the
// peak memory of 200,000 assignments, whose UNDO steps the run keeps,
// against 10.
#include <fcntl.h>
#include <sys/resource.h>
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
#include "files/saved_game_load.h"
#include "files/write_back.h"
#include "records/character_record.h"
#include "records/locator.h"
#include "records/party_codec.h"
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

double copyWithFsync(const std::string& from, const std::string& to) {
  auto start = Clock::now();
  runProgram({"/bin/cp", from, to});
  int fd = open(to.c_str(), O_RDONLY);
  fsync(fd);
  close(fd);
  return secondsSince(start);
}

struct Input {
  std::string label;
  std::string path;
  std::string name;
  std::size_t bytes;
};

struct Result {
  double tavrin;
  double copy;
  long peakKiB;
  int status;
};

Result measure(const Input& input, const std::string& script, int runs) {
  std::vector<double> tavrin, copy;
  long peak = 0;
  int status = 0;
  for (int run = 0; run < runs; ++run) {
    Measured m = runProgram({TAVRIN_EXECUTABLE, input.path, input.name, script});
    tavrin.push_back(m.seconds);
    peak = std::max(peak, m.peakKiB);
    status = m.status;
    copy.push_back(copyWithFsync(input.path, input.path + ".copy"));
    std::filesystem::remove(input.path + ".copy");
  }
  return {median(tavrin), median(copy), peak, status};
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
  long few = measure(input, assignmentScript(dir, 10), runs).peakKiB;
  long many = measure(input, assignmentScript(dir, 200000), runs).peakKiB;
  std::printf("\n%s, 10 assignments: peak %.1f MiB; 200,000: %.1f MiB\n", input.label.c_str(),
              static_cast<double>(few) / 1024.0, static_cast<double>(many) / 1024.0);
  return static_cast<double>(many - few) / 1024.0;
}

struct Phases {
  double load, search, records, save, fsyncAlone;
};

double timed(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return secondsSince(start);
}

Phases measurePhases(const Input& input, int runs) {
  std::vector<double> load, search, records, save, fsyncAlone;
  for (int run = 0; run < runs; ++run) {
    BitImageHandle image;
    int32_t found = kNotFound;
    Party party;
    load.push_back(timed([&] { image = loadBitImage(input.path); }));
    search.push_back(timed([&] { found = findCharacter(*image, input.name); }));
    records.push_back(timed([&] {
      decodeParty(*image, found, party, false);
      encodeParty(*image, found, party);
    }));
    save.push_back(timed([&] { saveBitImage(input.path, *image); }));
    // What the fsync alone costs: the same bytes written, then synced.
    Bytes bytes(input.bytes, 0x5A);
    std::string probe = input.path + ".fsync";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
    fsyncAlone.push_back(timed([&] { fsync(fd); }));
    close(fd);
    std::filesystem::remove(probe);
  }
  return {median(load), median(search), median(records), median(save), median(fsyncAlone)};
}

void verdict(const char* what, double value, double limit) {
  std::printf("  %-58s %6.2f  (at most %.2f)  %s\n", what, value, limit,
              value <= limit ? "met" : "NOT MET");
}

// The saved games measured, written in `dir`, each with the sample party
// near its end; the two inputs with an empty name find nothing.
std::vector<Input> writeInputs(const std::string& dir) {
  const auto party = fixtures::sampleParty();
  const std::string leader = party[0].firstName;
  std::vector<Input> inputs;
  for (std::size_t mib : {1, 16, 64}) {
    Bytes bytes = randomBytes(mib * kMiB, mib);
    fixtures::plantParty(bytes, party, partyBitNearEnd(bytes.size()));
    inputs.push_back({"random " + std::to_string(mib) + " MiB", dir + "/random" + std::to_string(mib) + ".sav",
                      leader, bytes.size()});
    writeFile(inputs.back().path, bytes);
  }
  {
    Bytes bytes = nearMatches(leader, 64 * kMiB);
    fixtures::plantParty(bytes, party, partyBitNearEnd(bytes.size()));
    inputs.push_back({"64 MiB of near matches of the name", dir + "/near.sav", leader, bytes.size()});
    writeFile(inputs.back().path, bytes);
  }
  inputs.push_back({"random 64 MiB, empty name (not found)", inputs[2].path, "", 64 * kMiB});
  {
    Bytes bytes = tiled(std::string(48, '0') + "1", 64 * kMiB);
    inputs.push_back({"64 MiB of 48 zeros and a one, empty name", dir + "/zeros.sav", "", bytes.size()});
    writeFile(inputs.back().path, bytes);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string dir = (std::filesystem::temp_directory_path() / "tavrin-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // The runs keep their history of saves beside the saved games, on the
  // same file system, and never in the home of whoever runs the benchmark.
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  std::string script = dir + "/quit.tvr";
  writeFile(script, Bytes{'Q', 'U', 'I', 'T', '\n'});
  std::vector<Input> inputs = writeInputs(dir);

  std::printf("Tavrin benchmark: medians of %d runs, %ld cores\n\n", runs, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-42s %9s %11s %7s %9s %7s %5s\n", "input", "tavrin s", "cp+fsync s", "ratio",
              "peak MiB", "B/byte", "exit");
  std::vector<Result> results;
  for (const Input& input : inputs) {
    results.push_back(measure(input, script, runs));
    const Result& r = results.back();
    std::printf("%-42s %9.3f %11.3f %7.2f %9.1f %7.2f %5d\n", input.label.c_str(), r.tavrin, r.copy,
                r.tavrin / r.copy, static_cast<double>(r.peakKiB) / 1024.0, static_cast<double>(r.peakKiB) * 1024.0 / double(input.bytes), r.status);
  }

  Phases p = measurePhases(inputs[2], runs);
  std::printf("\nPhases of a run on %s (in-process):\n", inputs[2].label.c_str());
  std::printf("  load %.3f s, search %.3f s, decode and encode %.6f s, save %.3f s (fsync alone %.3f s)\n",
              p.load, p.search, p.records, p.save, p.fsyncAlone);

  double undoMiB = undoStepsMiB(inputs[0], dir, runs);

  std::printf("\nTargets:\n");
  verdict("whole QUIT run on 64 MiB / (cp + fsync)", results[2].tavrin / results[2].copy, 5.0);
  verdict("near matches / random, same size and name", results[3].tavrin / results[2].tavrin, 1.2);
  verdict("48 zeros and a one / random, empty name", results[5].tavrin / results[4].tavrin, 1.2);
  double allowedMiB = 9.0 * 64 + 16;
  verdict("peak memory on 64 MiB, in MiB", static_cast<double>(results[2].peakKiB) / 1024.0, allowedMiB);
  verdict("64 MiB run / 16 MiB run", results[2].tavrin / results[1].tavrin, 4.6);
  verdict("200,000 assignments against 10, more peak memory in MiB", undoMiB, 32);
  std::printf("  the fsync takes %.0f%% of the 64 MiB save; it is what makes the save safe\n",
              100.0 * p.fsyncAlone / p.save);

  std::filesystem::remove_all(dir);
  return 0;
}
