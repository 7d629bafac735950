// The window's load of the generated (realistic) bases of 10,000, 250,000 and 1,000,000
// rows (with column sizing), a search for the last row's code, the table's memory, loads of hostile
// bases, and the time from process start to the window shown with the idle memory
// afterwards, at 250,000 and 1,000,000 rows (and 1,000,000 in the even shape), started one
// after another and, at 1,000,000 rows, after a few idle seconds each.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_app_load
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_app_load
//   xvfb-run -a build-bench/bench/bench_app_load --benchmark_filter=StartUp   (a real X server)
//   build-bench/bench/bench_app_load --write-data DIR; bench_app_load --child DIR
//                                   (one start-up on the realistic 1,000,000-row base)
#include "app/form1.h"
#include "app/grid_cells.h"
#include "base/base_file.h"
#include "config/settings.h"
#include "lookup/base_index.h"
#include "lookup/lookup.h"
#include "marking_base.h"
#include "pictures/all/formats.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "thread_clock.h"
#include "widgets/drop_down_list.h"
#include "widgets/edit_box.h"
#include "widgets/string_grid.h"

#include "process_memory.h"
#include "temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace {

// Reports are counted, never shown: a benchmark must not block on a box.
class CountingDialogs : public kx::DialogService {
public:
    void ShowMessage(const std::string&) override { ++messages; }
    void ShowError(const std::string& m) override {
        ++errors;
        std::fprintf(stderr, "error box: %s\n", m.c_str());
    }
    int messages = 0, errors = 0;
};

// One data folder with the generated bases of 10,000, 250,000 and 1,000,000 rows (the one
// of 250,000 current) and the hostile ones: a 10 MB line without ";", and one of fields.
struct DataFolder {
    kx::test::TempDir dir;
    DataFolder() {
        const std::filesystem::path root = dir.path();
        bench::WriteMarkingDataFolder(root, {{"Big", bench::kLargeBase},
                                             {"Small", bench::kSmallBase},
                                             {"Million", bench::kHugeBase},
                                             {"Long", 0},
                                             {"LongFields", 0}});
        bench::WriteBytes(root / "Long" / "Base.csv", std::string(10 << 20, 'x'));
        std::string fields;
        fields.reserve(10 << 20);
        while (fields.size() < (10u << 20)) fields += "field;";
        bench::WriteBytes(root / "LongFields" / "Base.csv", fields);
        // For the start-up at 1,000,000 rows: data folders whose current base is that one, in
        // the realistic shape and in the even one of older figures.
        bench::WriteMarkingDataFolder(root / "StartMillion", {{"Million", bench::kHugeBase}});
        bench::WriteMarkingDataFolder(root / "StartMillionEven", {{"Million", bench::kHugeBase}},
                                      bench::BaseShape::Even);
    }
    std::string Path() const { return dir.path(); }
};

DataFolder& Data() {
    static DataFolder data;
    return data;
}

CountingDialogs& Reports() {
    static CountingDialogs dialogs;
    return dialogs;
}

// Destroyed in main() while the application object still exists (its timers need it).
std::unique_ptr<kx::TForm1> sharedForm;

kx::TForm1& Form() {
    if (!sharedForm) {
        kx::SetDataFolder(Data().Path());
        kx::SetDialogs(&Reports());
        sharedForm = std::make_unique<kx::TForm1>();
    }
    return *sharedForm;
}

// Loaded and sized: the whole LoadClick of a changed file (read, cut, fill, column widths,
// first row), as the
// wall time the user waits (the benchmark's time) and the window thread's CPU time. In the
// same loop the read and cut alone, so the column-width pass shows as the difference. The
// search index that a load starts in the background is waited for outside the timed part,
// so that no load runs beside the previous one's index.
void LoadBase(benchmark::State& state, const char* base) {
    kx::TForm1& form = Form();
    kx::Settings().DefaultBase = base;
    // A new time on the file before each load: a base held unchanged would not be read again.
    const std::filesystem::path file = kx::NativePath(kx::BaseFilePath(base));
    auto stamp = std::filesystem::last_write_time(file);
    // The memory a load takes at its peak, per byte of the file: measured on one load before
    // the timed ones, from an empty table.
    form.Table->SetCells(nullptr);
    stamp += std::chrono::seconds(1);
    std::filesystem::last_write_time(file, stamp);
    const long before = kx::test::StatusKilobytes("VmRSS:");
    if (kx::test::ResetPeakResident()) {
        form.LoadClick();
        const long loaded = kx::test::StatusKilobytes("VmHWM:");
        // Then with the search index the load starts behind it, built and at its peak.
        if (const kx::IndexedBase* indexed = form.CurrentIndexed()) indexed->WaitIndex();
        const long withIndex = kx::test::StatusKilobytes("VmHWM:");
        const double fileBytes = static_cast<double>(
            kx::ReadWholeFile(kx::BaseFilePath(kx::Settings().DefaultBase)).size());
        state.counters["peak_per_file_byte"] =
            static_cast<double>(loaded - before) * 1024.0 / fileBytes;
        state.counters["peak_with_index_per_file_byte"] =
            static_cast<double>(withIndex - before) * 1024.0 / fileBytes;
    }
    double load = 0, parse = 0;
    for (auto _ : state) {
        if (const kx::IndexedBase* indexed = form.CurrentIndexed()) indexed->WaitIndex();
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(file, stamp);
        QElapsedTimer wall;
        wall.start();
        const double t0 = bench::ThreadSeconds();
        form.LoadClick();
        const double t1 = bench::ThreadSeconds();
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(kx::BaseTable::Parse(kx::ReadWholeFileBytes(kx::BaseFilePath(
                                                          kx::Settings().DefaultBase)))
                                     .LineCount());
        const double t2 = bench::ThreadSeconds();
        load += t1 - t0;
        parse += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_cpu_ms"] = 1000 * load / n;
    state.counters["read_cut_ms"] = 1000 * parse / n;
    state.counters["rows"] = form.Table->RowCount();
    state.counters["errors"] = Reports().errors;
}

void BM_LoadClick(benchmark::State& state) {
    static const char* const bases[] = {"Small", "Big", "Million"};
    LoadBase(state, bases[state.range(0)]);
    const std::string bytes = kx::ReadWholeFile(kx::BaseFilePath(kx::Settings().DefaultBase));
    const size_t memory = kx::BaseTable::Parse(bytes).MemoryBytes();
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["table_per_file"] =
        static_cast<double>(memory) / static_cast<double>(bytes.size());
}
// 10,000, 250,000 and 1,000,000 rows.
BENCHMARK(BM_LoadClick)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Picking another base in the selector and back, as the user does (saved in config.ini,
// then loaded), between the bases of 10,000 and 250,000 rows: the wall time of one pick.
// Both files stay unchanged, so the library may hold them.
void BM_BaseSwitch(benchmark::State& state) {
    kx::TForm1& form = Form();
    const std::vector<std::string> names = form.BaseNames();
    const auto at = [&](const char* name) {
        return int(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const int items[2] = {at("Small"), at("Big")};
    int next = 0;
    for (auto _ : state) {
        if (const kx::IndexedBase* indexed = form.CurrentIndexed()) indexed->WaitIndex();
        QElapsedTimer wall;
        wall.start();
        form.SpisokBases->SetItemIndex(items[next]);
        form.SpisokBasesChange();
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        next = 1 - next;
    }
    state.counters["rows"] = form.Table->RowCount();
    state.counters["errors"] = Reports().errors;
}
BENCHMARK(BM_BaseSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The last two rows whose codes no earlier row holds: a search for either scans nearly the
// whole base (most codes are shared, and a search finds the first row that holds one).
std::pair<int, int> LastNewCodes(const kx::TStringGrid& grid) {
    std::unordered_set<std::string_view> seen;
    int last = -1, before = -1;
    for (int r = 1; r < grid.RowCount(); ++r)
        if (seen.insert(grid.Cell(0, r)).second) {
            before = last;
            last = r;
        }
    return {before, last};
}

// A search from the button: the scan, the row change with its picture lookup, the focus
// move and the emptied box. It alternates between the two codes, so every search moves
// the row.
void BM_SearchLateCode(benchmark::State& state) {
    kx::TForm1& form = Form();
    kx::Settings().DefaultBase = "Big";
    form.LoadClick();
    const auto [before, last] = LastNewCodes(*form.Table);
    const int rows[2] = {before, last};
    const QString codes[2] = {kx::ToUnicode(form.Table->Cell(0, before)),
                              kx::ToUnicode(form.Table->Cell(0, last))};
    int i = 0;
    for (auto _ : state) {
        form.SMD->setText(codes[i ^= 1]);
        form.poiskcodeClick();
    }
    if (form.Table->Row() != rows[i]) state.SkipWithError("code not found at its row");
    state.counters["row"] = last;
}
BENCHMARK(BM_SearchLateCode)->Unit(benchmark::kMillisecond);

// The scan alone, and the row-selected handler alone (picture lookup in a base without
// pictures: every candidate is tested and the boxes are emptied).
void BM_FindRowLateCode(benchmark::State& state) {
    kx::TForm1& form = Form();
    kx::Settings().DefaultBase = "Big";
    form.LoadClick();
    const int last = LastNewCodes(*form.Table).second;
    const std::string code(form.Table->Cell(0, last));
    int row = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(row = kx::FindRow(kx::GridCells(*form.Table), 0, code));
    if (row != last) state.SkipWithError("code not found at its row");
    state.counters["row"] = row;
}
BENCHMARK(BM_FindRowLateCode)->Unit(benchmark::kMillisecond);
void BM_TableClick(benchmark::State& state) {
    kx::TForm1& form = Form();
    for (auto _ : state) form.TableClick();
}
BENCHMARK(BM_TableClick)->Unit(benchmark::kMicrosecond);

// Hostile bases: the window is busy for as long as one load takes.
void BM_LoadTenMegabyteLine(benchmark::State& state) { LoadBase(state, "Long"); }
BENCHMARK(BM_LoadTenMegabyteLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_LoadTenMegabyteLineOfFields(benchmark::State& state) { LoadBase(state, "LongFields"); }
BENCHMARK(BM_LoadTenMegabyteLineOfFields)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Child: start exactly as the program does, on the large base; report once the window is
// on screen, once the search index is ready, then the memory after a moment of idling.
int RunChild(int argc, char** argv) {
    QApplication app(argc, argv);
    kx::RegisterPictureFormats();
    kx::SetDataFolder(argv[2]);
    CountingDialogs dialogs;
    kx::SetDialogs(&dialogs);
    kx::TForm1 form;
    form.show();
    QElapsedTimer wait;
    wait.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && wait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // The process's CPU time up to here (every thread): on a shared machine the wall time
    // also holds the waits for the other programs.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("shown cpu_us %lld sys_us %lld\n",
                static_cast<long long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                    usage.ru_utime.tv_usec + usage.ru_stime.tv_usec,
                static_cast<long long>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec);
    std::fflush(stdout);
    // Then until searches use the index (the window thread waits: it has nothing else to do).
    if (const kx::IndexedBase* indexed = form.CurrentIndexed()) indexed->WaitIndex();
    std::printf("indexed\n");
    std::fflush(stdout);
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("rss_kb %ld rows %d\n", kx::test::StatusKilobytes("VmRSS:"),
                form.Table->RowCount());
    std::fflush(stdout);
    return 0;
}

// Argument: 0 starts on the base of 250,000 rows, 1 on the one of 1,000,000, 2 on one of
// 1,000,000 rows in the even shape. Counters: the CPU time until shown (sys_ms the kernel's
// part of it), the time until the index is ready, the memory when idle.
void StartUp(benchmark::State& state, std::chrono::seconds pause) {
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    static const char* const folders[] = {"", "StartMillion/", "StartMillionEven/"};
    const std::string folder = Data().Path() + folders[state.range(0)];
    long rss = 0;
    double cpu = 0, sys = 0, indexedMs = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(pause);  // the time is taken by hand, from the start
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QString::fromStdString(self), {"--child", QString::fromStdString(folder)});
        QByteArray out;
        while (!out.contains('\n') && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        while (!out.contains("indexed") && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        indexedMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        child.waitForFinished(10000);
        out += child.readAllStandardOutput();
        if (const int shown = out.indexOf("cpu_us "); shown >= 0)
            cpu += std::strtod(out.constData() + shown + 7, nullptr) / 1000.0;
        if (const int kernel = out.indexOf("sys_us "); kernel >= 0)
            sys += std::strtod(out.constData() + kernel + 7, nullptr) / 1000.0;
        const int at = out.indexOf("rss_kb ");
        if (at >= 0) rss = std::strtol(out.constData() + at + 7, nullptr, 10);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["idle_rss_MB"] = static_cast<double>(rss) / 1024.0;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["sys_ms"] = sys / n;
    state.counters["indexed_ms"] = indexedMs / n;
}

// Started one after another: each start finds the memory the last one freed.
void BM_StartUpToWindowShown(benchmark::State& state) { StartUp(state, std::chrono::seconds(0)); }
BENCHMARK(BM_StartUpToWindowShown)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15);

// Started after a few idle seconds, as a user starts it. On a virtual machine that hands
// freed memory back to its host (free page reporting), the host must give every page back
// at its first touch: fresh memory then costs about ten times as much as in a start that
// reuses what the last one freed.
void BM_StartUpAfterIdle(benchmark::State& state) { StartUp(state, std::chrono::seconds(4)); }
BENCHMARK(BM_StartUpAfterIdle)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    // A data folder of its own for measuring a start-up by hand (callgrind, timestamps):
    // the realistic 1,000,000-row base, current.
    if (argc >= 3 && std::strcmp(argv[1], "--write-data") == 0) {
        bench::WriteMarkingDataFolder(argv[2], {{"Million", bench::kHugeBase}});
        return 0;
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedForm.reset();
    return 0;
}
