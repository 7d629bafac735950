// Searches once the bases are loaded: the tolerant matches of the matches window per
// keystroke over four bases of 250,000 rows (every kind, and exact or look-alike alone); the
// window's search (first equal row) by the index against the scan it replaces, at 250,000 and
// 1,000,000 rows; the matches over four bases of 250,000 rows (1,000,000 in all), exact and with
// similar codes; the index build; and the command line's --find as a whole process at 10,000
// and 1,000,000 rows against grep.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   -DKODARIX_TESTS=OFF ninja -C build-bench bench_lookup_search Kodarix
//   build-bench/bench/bench_lookup_search
#include "marking_base.h"

#include "base/base_file.h"
#include "lookup/base_index.h"
#include "lookup/base_library.h"
#include "lookup/matching.h"
#include "platform/files.h"
#include "process_memory.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

std::map<std::tuple<size_t, unsigned, bench::BaseShape>, size_t> fileBytes;  // per Table()

std::shared_ptr<const kx::BaseTable> Table(size_t rows, unsigned variant = 0,
                                           bench::BaseShape shape = bench::BaseShape::Realistic) {
    static std::map<std::tuple<size_t, unsigned, bench::BaseShape>,
                    std::shared_ptr<const kx::BaseTable>>
        made;
    auto& t = made[{rows, variant, shape}];
    if (!t) {
        std::string bytes = bench::MarkingBase(rows, shape);
        fileBytes[{rows, variant, shape}] = bytes.size();
        // Another base of the same shape: its codes shifted through the alphabet.
        if (variant)
            for (size_t i = 0, line = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\n') line = i + 1;
                else if (i - line < 2 && bytes[i] >= 'A' && bytes[i] <= 'Y')
                    bytes[i] = static_cast<char>(bytes[i] + static_cast<char>(variant));
            }
        t = std::make_shared<const kx::BaseTable>(kx::BaseTable::Parse(std::move(bytes)));
    }
    return t;
}

const kx::IndexedBase& Indexed(size_t rows, unsigned variant = 0) {
    static std::map<std::pair<size_t, unsigned>, std::unique_ptr<kx::IndexedBase>> made;
    auto& b = made[{rows, variant}];
    if (!b) {
        b = std::make_unique<kx::IndexedBase>(Table(rows, variant));
        b->WaitIndex();
    }
    return *b;
}

// Codes of lines spread over the base, the last line's first: real lookups.
std::vector<std::string> Queries(const kx::BaseTable& t, int column, size_t n) {
    std::vector<std::string> q{std::string(t.Field(t.LineCount() - 1, size_t(column)))};
    std::mt19937 rng(5);
    while (q.size() < n) q.emplace_back(t.Field(1 + rng() % (t.LineCount() - 1), size_t(column)));
    return q;
}

// The window's search for the last row's code, which no other row holds: the scan reads the
// whole base, against the index.
void BM_FirstRowScan(benchmark::State& state) {
    const auto t = Table(static_cast<size_t>(state.range(0)));
    const std::string code(t->Field(t->LineCount() - 1, 0));
    for (auto _ : state) benchmark::DoNotOptimize(t->FindLine(0, code, t->LineCount()));
}
BENCHMARK(BM_FirstRowScan)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_FirstRowIndex(benchmark::State& state) {
    const kx::IndexedBase& b = Indexed(static_cast<size_t>(state.range(0)));
    const int column = static_cast<int>(state.range(1));
    const std::vector<std::string> q = Queries(b.Table(), column, 256);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b.FirstLine(column, q[i++ % q.size()]));
}
BENCHMARK(BM_FirstRowIndex)
    ->ArgsProduct({{250000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "column"})
    ->Unit(benchmark::kMicrosecond);

// The exact and similar lines of each base by its index alone, bases in order.
std::vector<kx::LineMatch> IndexMatches(const std::vector<const kx::IndexedBase*>& bases,
                                        const std::string& text, bool similar) {
    std::vector<kx::LineMatch> out;
    for (const kx::IndexedBase* b : bases)
        b->Find(0, kx::BaseBytesOfUtf8(b->Table().Encoding(), text), similar, out);
    return out;
}

// Every exact (and similar) line over four bases of 250,000 rows by the index alone: the
// peer of the matches window's search below.
void BM_MatchFourBases(benchmark::State& state) {
    const bool similar = state.range(0) != 0;
    std::vector<const kx::IndexedBase*> bases;
    for (unsigned v = 0; v < 4; ++v) bases.push_back(&Indexed(250000, v));
    std::vector<std::string> q;  // UTF-8, as typed
    for (const std::string& s : Queries(bases[0]->Table(), 0, 256))
        q.push_back(kx::Cp1251ToUtf8(s));
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto m = IndexMatches(bases, q[i++ % q.size()], similar);
        found += m.size();
        benchmark::DoNotOptimize(m.data());
    }
    state.counters["matches"] =
        benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MatchFourBases)->Arg(0)->Arg(1)->ArgName("similar")->Unit(benchmark::kMicrosecond);

// The matches window's search per keystroke over four bases of 250,000 rows (1,000,000 in
// all), as it runs it: at most 200 matches of a kind listed, every one counted. The typed
// texts are made from codes of the base, one form per run:
//   0 exact only, 1 exact and look-alike (the code as stored), 2 every kind for the code as
//   stored, 3 the code with a plant letter after it, 4 the code with its first character
//   unreadable (?), 5 * and the code's last two characters, 6 the first character alone (the
//   first keystroke: the most "start" matches), 7 the code without its second character.
// The peer in the same run is the index's exact-and-similar search (BM_MatchFourBases).
void BM_TolerantFourBases(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    std::vector<const kx::IndexedBase*> bases;
    for (unsigned v = 0; v < 4; ++v) {
        bases.push_back(&Indexed(250000, v));
        bases.back()->Codes(0);  // made once, when a base is loaded for the window
    }
    std::vector<std::string> q;  // UTF-8, as typed
    for (const std::string& code : Queries(bases[0]->Table(), 0, 256)) {
        std::string t = code;
        switch (form) {
            case 3: t += 't'; break;
            case 4: t[0] = '?'; break;
            case 5:
                t.assign(1, '*');
                t.append(code, code.size() > 2 ? code.size() - 2 : 0);
                break;
            case 6: t = code.substr(0, 1); break;
            case 7:
                if (t.size() > 1) t.erase(1, 1);
                break;
            default: break;
        }
        q.push_back(kx::Cp1251ToUtf8(t));
    }
    kx::MatchQuery query;
    query.shownPerKind = 200;
    query.widest = form == 0   ? kx::MatchKind::Exact
                   : form == 1 ? kx::MatchKind::Similar
                               : kx::MatchKind::Near;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        query.text = q[i++ % q.size()];
        const kx::MatchResult r = kx::FindMatches(bases, query);
        for (size_t n : r.found) found += n;
        benchmark::DoNotOptimize(r.matches.data());
    }
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TolerantFourBases)->DenseRange(0, 7)->ArgName("form")->Unit(benchmark::kMicrosecond);

// Making the distinct-code table of a base, once per load.
void BM_CodeTableBuild(benchmark::State& state) {
    const auto t = Table(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kx::CodeTable::Build(*t, 0));
}
BENCHMARK(BM_CodeTableBuild)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The background build on both shapes of base (1: the even one), for scale, on one thread
// (its CPU time is the one core's work) and on two as the program builds it where there are
// two cores (wall time; the CPU column then counts the calling thread's part only).
void BM_IndexBuild(benchmark::State& state) {
    const auto shape = state.range(1) ? bench::BaseShape::Even : bench::BaseShape::Realistic;
    const size_t rows = static_cast<size_t>(state.range(0));
    const auto threads = static_cast<size_t>(state.range(2));
    const auto t = Table(rows, 0, shape);
    // The build's own peak (its sorting memory and the index), per byte of the base file.
    const long before = kx::test::StatusKilobytes("VmRSS:");
    if (kx::test::ResetPeakResident()) {
        const auto index = kx::BaseIndex::Build(t, nullptr, threads);
        state.counters["peak_per_file_byte"] =
            static_cast<double>(kx::test::StatusKilobytes("VmHWM:") - before) * 1024.0 /
            static_cast<double>(fileBytes[{rows, 0, shape}]);
    }
    for (auto _ : state) benchmark::DoNotOptimize(kx::BaseIndex::Build(t, nullptr, threads));
}
BENCHMARK(BM_IndexBuild)
    ->ArgsProduct({{250000, 1000000}, {0, 1}, {1, 2}})
    ->ArgNames({"rows", "even", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// `Kodarix --find CODE` as a process, from spawn to exit, on a data folder with one base of
// 10,000 or 1,000,000 rows, for the last row's code (held by no other row), against the peer
// in the same loop: `grep -m1 -F CODE` over the same file in the C locale. Turns alternate
// so that neither always finds the file in the cache the other left. The benchmark's time is
// ours as wall time; the counters give both sides' CPU time (user + system, from wait4), which
// a loaded machine does not inflate, their ratio, and our peak resident memory.
struct ChildRun {
    double wall = 0, cpu = 0;
    bool ok = false;
};

ChildRun Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    static char cLocale[] = "LC_ALL=C";
    std::vector<char*> env{cLocale};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
    env.push_back(nullptr);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) std::abort();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_CommandLineFind(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path exe =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "Kodarix";
    if (!fs::exists(exe)) {
        state.SkipWithError("no Kodarix executable (build the Kodarix target)");
        return;
    }
    const size_t rows = static_cast<size_t>(state.range(0));
    const fs::path data = fs::temp_directory_path() / ("kodarix-bench-" + std::to_string(getpid()));
    bench::WriteMarkingDataFolder(data, {{"Base1", rows}});
    const std::string code(Table(rows)->Field(Table(rows)->LineCount() - 1, 0));
    std::vector<std::string> ours = {exe.string(), "--find", code, "--data", data.string()};
    if (state.range(1)) ours.push_back("--similar");
    const std::vector<std::string> grep = {"grep", "-m1", "-F", code,
                                           (data / "Base1" / "Base.csv").string()};
    double ourCpu = 0, grepCpu = 0, grepWall = 0;
    bool grepFirst = false;
    for (auto _ : state) {
        ChildRun peer;
        if (grepFirst) peer = Spawn(grep);
        const ChildRun run = Spawn(ours);
        if (!grepFirst) peer = Spawn(grep);
        grepFirst = !grepFirst;
        if (!run.ok || !peer.ok) {
            state.SkipWithError("Kodarix --find or grep failed");
            break;
        }
        state.SetIterationTime(run.wall);
        ourCpu += run.cpu;
        grepCpu += peer.cpu;
        grepWall += peer.wall;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = 1000 * ourCpu / n;
    state.counters["grep_cpu_ms"] = 1000 * grepCpu / n;
    state.counters["grep_wall_ms"] = 1000 * grepWall / n;
    state.counters["cpu_ratio"] = grepCpu > 0 ? ourCpu / grepCpu : 0;
    // The peak memory through /usr/bin/time: wait4's figure would hold this process's own
    // (a spawned child's high-water mark starts from its parent's until exec).
    const fs::path peakFile = data / "peak.txt";
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peakFile.string()};
    timed.insert(timed.end(), ours.begin(), ours.end());
    if (fs::exists(timed[0]) && Spawn(timed).ok)
        state.counters["peak_MB"] = std::stod(kx::ReadWholeFile(peakFile.string())) / 1024.0;
    state.counters["file_MB"] =
        static_cast<double>(fs::file_size(data / "Base1" / "Base.csv")) / 1048576.0;
    fs::remove_all(data);
}
BENCHMARK(BM_CommandLineFind)
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "similar"})
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
