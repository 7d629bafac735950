// The table's text measuring over a whole base (what column sizing does after a load) and
// the paint of a 500,000-row table while it scrolls.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_widgets_grid
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_widgets_grid
#include "base/base_file.h"
#include "platform/cp1251.h"
#include "widgets/dialogs.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

// 250,000 parts x 6 fields = 1.5 million cells of marking-code rows, 1251 Cyrillic among them.
std::shared_ptr<const kx::BaseTable> MakeBase(size_t parts)
{
    static const char* const makers[] = {"NXP", "Philips", "Infineon", "ON Semi", "Vishay", "Diodes Inc", "Rohm", "Toshiba"};
    static const char* const packages[] = {"SOT23", "SOT323", "SOD123", "SOT23-5", "SOT89", "SC70", "SOT363", "SOD323"};
    static const char* const kinds[] = {"NPN 45V 0.1A", "PNP 65V 0.1A", "\xD1\xF2\xE0\xE1\xE8\xEB\xE8\xF2\xF0\xEE\xED 3.3V",
                                        "Schottky 40V 1A", "N-MOSFET 60V 0.3A", "\xC4\xE8\xEE\xE4 75V 0.15A"};
    std::mt19937 rng(2024);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const char alnum[] = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    std::string out = "Code;Type;Manufacturer;Pinout;Package;Parameters\r\n";
    for (size_t i = 0; i < parts; ++i) {
        out += alnum[pick(33)];
        out += alnum[pick(33)];
        out += alnum[pick(33)];
        out += ';';
        out += i % 3 ? "BC8" : "MMBT";
        out += std::to_string(10000 + i % 90000) + "W-" + alnum[pick(10)] + ';';
        out += makers[pick(8)];
        out += ';';
        out += std::string(packages[pick(8)]) + "-" + std::to_string(1 + pick(9)) + ';';
        out += packages[pick(8)];
        out += ';';
        out += kinds[pick(6)];
        out += i % 2 ? ", Ptot 250mW, SMD\r\n" : ", hFE 110-800, SMD\r\n";
    }
    return std::make_shared<const kx::BaseTable>(kx::BaseTable::Parse(std::move(out)));
}

const std::shared_ptr<const kx::BaseTable>& Base()
{
    static const auto base = MakeBase(250000);
    return base;
}

// Column sizing as the load does it: the widest text of every column, every cell once.
int64_t MeasureAll(const std::function<int(std::string_view)>& width)
{
    const kx::BaseTable& t = *Base();
    int64_t total = 0;
    for (size_t c = 0; c < 6; ++c) {
        int widest = 0;
        for (size_t r = 0; r < t.LineCount(); ++r) widest = std::max(widest, width(t.Field(r, c)));
        total += widest;
    }
    return total;
}

void BM_TextWidthAllCells(benchmark::State& state)
{
    kx::TStringGrid grid;
    grid.TextWidth("warm");  // the per-font tables are built once per process
    for (auto _ : state) benchmark::DoNotOptimize(MeasureAll([&](std::string_view s) { return grid.TextWidth(s); }));
    state.counters["cells"] = static_cast<double>(Base()->LineCount() * 6);
}
BENCHMARK(BM_TextWidthAllCells)->Unit(benchmark::kMillisecond);

// The same with a full text layout per cell, for comparison.
void BM_LayoutWidthAllCells(benchmark::State& state)
{
    const QFontMetrics fm(kx::WindowFont());
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureAll([&](std::string_view s) { return fm.horizontalAdvance(kx::ToUnicode(s)); }));
}
BENCHMARK(BM_LayoutWidthAllCells)->Unit(benchmark::kMillisecond)->Iterations(1);

// A whole base measured in a font the process has not measured before: the per-byte
// advances and the layout of every distinct pair are paid here, once.
void BM_TextWidthFirstLoad(benchmark::State& state)
{
    int px = 20;
    for (auto _ : state) {
        kx::TStringGrid grid;
        QFont f = kx::WindowFont();
        f.setPixelSize(px++);
        grid.setFont(f);
        benchmark::DoNotOptimize(MeasureAll([&](std::string_view s) { return grid.TextWidth(s); }));
    }
}
BENCHMARK(BM_TextWidthFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// One paint of the table at its design size with 500,000 rows, a page further each time.
void BM_PaintHalfMillionRows(benchmark::State& state)
{
    kx::TStringGrid grid;
    grid.resize(690, 284);
    grid.SetRowCount(500000);
    grid.SetColCount(6);
    grid.SetCells(Base());
    grid.show();
    QImage target(grid.viewport()->size(), QImage::Format_RGB32);
    int row = 1;
    for (auto _ : state) {
        row = row + 10 < 500000 ? row + 10 : 1;
        grid.SetRow(row);
        grid.viewport()->render(&target);
    }
    state.counters["rows"] = 500000;
}
BENCHMARK(BM_PaintHalfMillionRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
