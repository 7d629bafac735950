// The window's load of a large base (with column sizing), a search that finds the last row,
// the table's memory, loads of hostile bases, and the time from process start to the
// window shown with the idle memory afterwards.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_app_load
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_app_load
//   xvfb-run -a build-bench/bench/bench_app_load --benchmark_filter=StartUp   (a real X server)
#include "app/form1.h"
#include "app/grid_cells.h"
#include "base/base_file.h"
#include "config/settings.h"
#include "lookup/lookup.h"
#include "pictures/all/formats.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "widgets/edit_box.h"
#include "widgets/string_grid.h"

#include "temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 250000;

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

// Realistic rows: marking code, part type, maker, pin-out and package names, parameters.
std::string MakeBase(int rows) {
    static const char* makers[] = {"NXP",    "Infineon", "ON Semi", "Diodes",
                                   "Vishay", "Rohm",     "Toshiba", "ST"};
    static const char* packages[] = {"SOT-23", "SOT-323", "SOD-123", "SOT-89", "SC-70", "SOT-523"};
    std::string out = "Code;Type;Manufacturer;Pinout;Package;Parameters\r\n";
    out.reserve(static_cast<size_t>(rows) * 72);
    char line[256];
    for (int i = 1; i < rows; ++i) {
        std::snprintf(
            line, sizeof line, "C%06d;BC%05dW-%d;%s;pin%d;%s;NPN 45V 0.1A 250MHz hFE %d-%d\r\n", i,
            i % 99991, i % 7, makers[i % 8], i % 40, packages[i % 6], 100 + i % 200, 300 + i % 500);
        out += line;
    }
    return out;
}

// One data folder with a base per case; config.ini names the large one.
struct DataFolder {
    kx::test::TempDir dir;
    size_t bigSize = 0;
    DataFolder() {
        dir.Write(
            "config.ini",
            "[General]\r\nDefaultBase=Big\r\n[Bases]\r\nBig=Big\r\nMillion=Million\r\nLong=Long\r\n"
            "LongFields=LongFields\r\n[Search]\r\n");
        const std::string big = MakeBase(kRows);
        bigSize = big.size();
        dir.Write("Big/Base.csv", big);
        std::string million = "Code;Type\n";
        for (int i = 1; i < 1000000; ++i) million += "c" + std::to_string(i) + ";t\n";
        dir.Write("Million/Base.csv", million);
        dir.Write("Long/Base.csv", std::string(10 << 20, 'x'));
        std::string fields;
        fields.reserve(10 << 20);
        while (fields.size() < (10u << 20)) fields += "field;";
        dir.Write("LongFields/Base.csv", fields);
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

kx::TForm1& Form() {
    static std::unique_ptr<kx::TForm1> form = [] {
        kx::SetDataFolder(Data().Path());
        kx::SetDialogs(&Reports());
        return std::make_unique<kx::TForm1>();
    }();
    return *form;
}

void LoadBase(benchmark::State& state, const char* base) {
    kx::TForm1& form = Form();
    kx::Settings().DefaultBase = base;
    for (auto _ : state) form.LoadClick();
    state.counters["rows"] = form.Table->RowCount();
    state.counters["cols"] = form.Table->ColCount();
    state.counters["errors"] = Reports().errors;
}

void BM_LoadClick(benchmark::State& state) {
    LoadBase(state, "Big");
    const std::string bytes = kx::ReadWholeFile(kx::BaseFilePath());
    const size_t memory = kx::BaseTable::Parse(bytes).MemoryBytes();
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["table_per_file"] =
        static_cast<double>(memory) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadClick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A search from the button: the scan from row 0, the row change with its picture lookup,
// the focus move and the emptied box. It alternates between the last two rows, so every
// search moves the row.
void BM_SearchLastRow(benchmark::State& state) {
    kx::TForm1& form = Form();
    kx::Settings().DefaultBase = "Big";
    form.LoadClick();
    const QString codes[2] = {QString::asprintf("C%06d", kRows - 1),
                              QString::asprintf("C%06d", kRows - 2)};
    int i = 0;
    for (auto _ : state) {
        form.SMD->setText(codes[i ^= 1]);
        form.poiskcodeClick();
    }
    if (form.Table->Row() < kRows - 2) state.SkipWithError("last rows not found");
}
BENCHMARK(BM_SearchLastRow)->Unit(benchmark::kMillisecond);

// The scan alone, and the row-selected handler alone (picture lookup in a base without
// pictures: every candidate is tested and the boxes are emptied).
void BM_FindRowLast(benchmark::State& state) {
    kx::TForm1& form = Form();
    kx::Settings().DefaultBase = "Big";
    form.LoadClick();
    const std::string last = QString::asprintf("C%06d", kRows - 1).toStdString();
    int row = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(row = kx::FindRow(kx::GridCells(*form.Table), 0, last));
    if (row != kRows - 1) state.SkipWithError("last row not found");
}
BENCHMARK(BM_FindRowLast)->Unit(benchmark::kMillisecond);
void BM_TableClick(benchmark::State& state) {
    kx::TForm1& form = Form();
    for (auto _ : state) form.TableClick();
}
BENCHMARK(BM_TableClick)->Unit(benchmark::kMicrosecond);

// Hostile bases: the window is busy for as long as one load takes.
void BM_LoadMillionShortLines(benchmark::State& state) { LoadBase(state, "Million"); }
BENCHMARK(BM_LoadMillionShortLines)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_LoadTenMegabyteLine(benchmark::State& state) { LoadBase(state, "Long"); }
BENCHMARK(BM_LoadTenMegabyteLine)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_LoadTenMegabyteLineOfFields(benchmark::State& state) { LoadBase(state, "LongFields"); }
BENCHMARK(BM_LoadTenMegabyteLineOfFields)->Unit(benchmark::kMillisecond)->Iterations(3);

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Child: start exactly as the program does, on the large base; report once the window is
// on screen, then the memory after a moment of idling.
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
    std::printf("shown\n");
    std::fflush(stdout);
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("rss_kb %ld rows %d\n", ResidentKilobytes(), form.Table->RowCount());
    std::fflush(stdout);
    return 0;
}

void BM_StartUpToWindowShown(benchmark::State& state) {
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    long rss = 0;
    for (auto _ : state) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QString::fromStdString(self),
                    {"--child", QString::fromStdString(Data().Path())});
        QByteArray out;
        while (!out.contains("shown\n") && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        child.waitForFinished(10000);
        out += child.readAllStandardOutput();
        const int at = out.indexOf("rss_kb ");
        if (at >= 0) rss = std::strtol(out.constData() + at + 7, nullptr, 10);
    }
    state.counters["idle_rss_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartUpToWindowShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Data();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
