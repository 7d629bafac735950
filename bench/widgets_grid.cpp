// The table's text measuring over a whole base, the load's column sizing at 1,000,000 rows,
// and the paint of a 500,000-row table while it scrolls.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_widgets_grid
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_widgets_grid
#include "base/base_file.h"
#include "marking_base.h"
#include "platform/cp1251.h"
#include "widgets/dialogs.h"
#include "widgets/string_grid.h"

#include <QFontMetrics>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The generated base of that many rows, 6 fields each, 1251 Cyrillic among them: at 250,000
// rows 1.5 million cells.
std::shared_ptr<const kx::BaseTable> MakeBase(size_t rows) {
    return std::make_shared<const kx::BaseTable>(kx::BaseTable::Parse(bench::MarkingBase(rows)));
}

const std::shared_ptr<const kx::BaseTable>& Base() {
    static const auto base = MakeBase(bench::kLargeBase);
    return base;
}

// Column sizing as the load does it: the widest text of every column, every cell once.
int64_t MeasureAll(const std::function<int(std::string_view)>& width) {
    const kx::BaseTable& t = *Base();
    int64_t total = 0;
    for (size_t c = 0; c < 6; ++c) {
        int widest = 0;
        for (size_t r = 0; r < t.LineCount(); ++r) widest = std::max(widest, width(t.Field(r, c)));
        total += widest;
    }
    return total;
}

void BM_TextWidthAllCells(benchmark::State& state) {
    kx::TStringGrid grid;
    grid.TextWidth("warm");  // the per-font tables are built once per process
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureAll([&](std::string_view s) { return grid.TextWidth(s); }));
    state.counters["cells"] = static_cast<double>(Base()->LineCount() * 6);
}
BENCHMARK(BM_TextWidthAllCells)->Unit(benchmark::kMillisecond);

// The same with a full text layout per cell, for comparison.
void BM_LayoutWidthAllCells(benchmark::State& state) {
    const QFontMetrics fm(kx::WindowFont());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MeasureAll([&](std::string_view s) { return fm.horizontalAdvance(kx::ToUnicode(s)); }));
}
BENCHMARK(BM_LayoutWidthAllCells)->Unit(benchmark::kMillisecond)->Iterations(1);

// A whole base measured in a font the process has not measured before: the per-byte
// advances and the layout of every distinct pair are paid here, once.
void BM_TextWidthFirstLoad(benchmark::State& state) {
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

// The load's column sizing over a base of 1,000,000 rows: wall time, since the pass shares
// a long base with a second thread. The font's tables are warmed once first, as by any
// earlier load.
void BM_WidestTextsMillionRows(benchmark::State& state) {
    static const auto base = MakeBase(bench::kHugeBase);
    kx::TStringGrid grid;
    benchmark::DoNotOptimize(grid.WidestTexts(*base, 6));
    for (auto _ : state) benchmark::DoNotOptimize(grid.WidestTexts(*base, 6));
}
BENCHMARK(BM_WidestTextsMillionRows)->UseRealTime()->Unit(benchmark::kMillisecond);

// One paint of the table at its design size with 500,000 rows, a page further each time.
void BM_PaintHalfMillionRows(benchmark::State& state) {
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
