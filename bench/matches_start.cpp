// The matches window at its start: from showing it with a code typed to the list complete,
// every base of [Bases] read (each from a file changed since the last run, so read again),
// then a keystroke's search over the loaded bases for realistic codes (taken from the bases
// themselves: one to five characters, shared by many rows). Four data folders in one run:
//   0  the sample before the reference bases (Base1, Zener: 174 rows)
//   1  the sample data as shipped (Base1, Zener, Transistors, Diodes, ICs: 1,750 rows)
//   2  four generated bases of 250,000 rows (the size the speed figures are given at)
//   3  the same four and the three reference bases
//
// BM_MatchesKeystroke types codes into the window over folder 2, key by key as a user does,
// and times each key from its press to the list painted, with percentiles by the length of
// the text typed so far; the search alone for the same text is its peer in the same run.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_matches_start
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_matches_start --benchmark_repetitions=5
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_matches_start --benchmark_filter=Keystroke
#include "app/form1.h"
#include "app/matches_window.h"
#include "base/base_file.h"
#include "config/settings.h"
#include "lookup/base_library.h"
#include "marking_base.h"
#include "pictures/all/formats.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "thread_clock.h"

#include "temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SilentDialogs : public kx::DialogService {
public:
    void ShowMessage(const std::string&) override {}
    void ShowError(const std::string& m) override {
        if (errors++ == 0) std::fprintf(stderr, "error box: %s\n", m.c_str());
    }
    int errors = 0;
};

const fs::path kSample = fs::path(KODARIX_SOURCE_DIR) / "sample-data";
const std::vector<std::string> kWalkThrough = {"Base1", "Zener"};
const std::vector<std::string> kReference = {"Transistors", "Diodes", "ICs"};

// A data folder: the named sample bases copied with their pictures, generated bases of
// 250,000 rows, and a config.ini listing them all.
struct Folder {
    kx::test::TempDir dir;
    std::vector<std::string> bases;
    Folder(const std::vector<std::string>& sample, int generated) {
        const fs::path root = dir.path();
        for (const std::string& name : sample) {
            fs::copy(kSample / name, root / name, fs::copy_options::recursive);
            bases.push_back(name);
        }
        for (int i = 0; i < generated; ++i) {
            const std::string name = "Big" + std::to_string(i + 1);
            bench::WriteMarkingBase(root / name, bench::kLargeBase);
            bases.insert(bases.begin() + i, name);  // the big ones first, as a user's own
        }
        std::string ini =
            "[General]\r\nSmdBase=Base.csv\r\nCorpusImage=Packages\r\n"
            "CokolImage=Base\r\nDefaultGif=Default.gif\r\nDefaultBase=" +
            bases.front() + "\r\n[Bases]\r\n";
        for (const std::string& b : bases) ini += b + "=" + b + "\r\n";
        bench::WriteBytes(root / "config.ini", ini);
    }
    // Every base file gets a new time, so the library reads it again.
    void Touch(int run) const {
        for (const std::string& b : bases)
            fs::last_write_time(fs::path(dir.path()) / b / "Base.csv",
                                fs::file_time_type::clock::now() + std::chrono::seconds(run));
    }
};

std::vector<std::string> SampleFor(int variant) {
    std::vector<std::string> names;
    if (variant <= 1) names = kWalkThrough;
    if (variant == 1 || variant == 3)
        names.insert(names.end(), kReference.begin(), kReference.end());
    return names;
}

// Codes as users type them: every 61st row's code of every base, so common codes come up
// as often as they are common.
std::vector<QString> CodesOf(const Folder& folder) {
    std::vector<QString> codes;
    for (const std::string& b : folder.bases) {
        const kx::BaseTable t = kx::BaseTable::Parse(kx::ReadWholeFile(kx::BaseFilePath(b)));
        for (size_t line = 1; line < t.LineCount(); line += 61)
            codes.push_back(kx::BaseText(t.Encoding(), t.Field(line, 0)));
    }
    return codes;
}

void BM_MatchesWindowStart(benchmark::State& state) {
    static SilentDialogs dialogs;
    kx::SetDialogs(&dialogs);
    kx::RegisterPictureFormats();  // the window shows the first match's pictures
    const int variant = static_cast<int>(state.range(0));
    const Folder folder(SampleFor(variant), variant >= 2 ? 4 : 0);
    kx::SetDataFolder(folder.dir.path());
    kx::ResetSettings();
    auto form = std::make_unique<kx::TForm1>();
    int run = 0;
    size_t listed = 0;
    std::unique_ptr<kx::MatchesWindow> window;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();
        folder.Touch(++run);
        window = std::make_unique<kx::MatchesWindow>(form.get());
        window->CodeBox->setText(QStringLiteral("1F"));
        state.ResumeTiming();
        window->show();  // asks the library for every base and searches what is ready
        // Sleeps between the window's own checks (it polls its loads), leaving the cores
        // to the loads as the program does.
        while (window->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        window->Refresh();
        listed = static_cast<size_t>(window->Model().rowCount());
    }
    // A keystroke once the bases are in: the search alone, for realistic codes.
    const std::vector<QString> codes = CodesOf(folder);
    QElapsedTimer timer;
    timer.start();
    for (const QString& code : codes) {
        window->CodeBox->setText(code);
        emit window->CodeBox->textEdited(code);  // as typing does: over the bases held
    }
    state.counters["keystroke_ms"] =
        static_cast<double>(timer.nsecsElapsed()) / 1e6 / static_cast<double>(codes.size());
    state.counters["bases"] = static_cast<double>(folder.bases.size());
    state.counters["listed_1F"] = static_cast<double>(listed);
    state.counters["errors"] = dialogs.errors;
    dialogs.errors = 0;
    window.reset();
    form.reset();
}
BENCHMARK(BM_MatchesWindowStart)
    ->DenseRange(0, 3)
    ->ArgName("folder")
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Counts the list's paints, to know that a keystroke's time includes one.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(rank, v.size() - 1)];
}

// Times per keystroke, in milliseconds.
struct Times {
    std::vector<double> wall, cpu, handler, paint, handlerCpu, paintCpu, search, searchCpu;
};

void BM_MatchesKeystroke(benchmark::State& state) {
    static SilentDialogs dialogs;
    kx::SetDialogs(&dialogs);
    kx::RegisterPictureFormats();
    const Folder folder(SampleFor(2), 4);
    kx::SetDataFolder(folder.dir.path());
    kx::ResetSettings();
    auto form = std::make_unique<kx::TForm1>();
    auto window = std::make_unique<kx::MatchesWindow>(form.get());
    window->show();
    while (window->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window->Refresh();
    for (const auto& b : window->SearchedBases()) b.base->WaitIndex();
    while (!window->windowHandle()->isExposed()) QApplication::processEvents();
    window->CodeBox->setFocus();
    PaintCounter counter;
    window->List->viewport()->installEventFilter(&counter);

    // Every 40th of the bases' sampled codes: a few hundred codes of mixed length; others
    // warm up, so the texts of the codes timed were not measured before.
    std::vector<QString> codes, warmUp;
    const std::vector<QString> all = CodesOf(folder);
    for (size_t i = 0; i + 20 < all.size(); i += 40) {
        codes.push_back(all[i]);
        warmUp.push_back(all[i + 20]);
    }
    std::vector<const kx::IndexedBase*> ready;
    for (const auto& b : window->SearchedBases()) ready.push_back(b.base.get());

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    // By the length typed so far: 1, 2, 3 or more characters; [0] all of them.
    Times times[4];
    int unpainted = 0;
    size_t keys = 0;
    // One pass to warm up (each base's distinct-code table is built at its first search),
    // then the timed pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& code : pass == 0 ? warmUp : codes) {
            window->CodeBox->selectAll();  // the first key replaces the last code
            for (qsizetype n = 1; n <= code.size(); ++n) {
                const QString ch = code.mid(n - 1, 1);
                const int key = ch.at(0).toUpper().unicode();
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch);
                const int paintsBefore = counter.paints;
                const Clock::time_point t0 = Clock::now();
                const double c0 = bench::ThreadSeconds();
                QApplication::sendEvent(window->CodeBox, &press);  // searches, fills the list
                const Clock::time_point t1 = Clock::now();
                const double c1 = bench::ThreadSeconds();
                QApplication::sendEvent(window->CodeBox, &release);
                QApplication::processEvents();  // layout and paint, as the event loop does
                const Clock::time_point t2 = Clock::now();
                const double c2 = bench::ThreadSeconds();
                if (pass == 0) continue;
                if (counter.paints == paintsBefore) ++unpainted;
                kx::MatchQuery query;
                query.text = window->CodeBox->text().toStdString();
                query.shownPerKind = kx::MatchesWindow::kShownPerKind;
                const Clock::time_point s0 = Clock::now();
                const double sc0 = bench::ThreadSeconds();
                const kx::MatchResult r = kx::FindMatches(ready, query);
                const double sc1 = bench::ThreadSeconds();
                const Clock::time_point s1 = Clock::now();
                benchmark::DoNotOptimize(r.matches.data());
                for (Times* t : {&times[0], &times[std::min<qsizetype>(n, 3)]}) {
                    t->wall.push_back(ms(t2 - t0));
                    t->cpu.push_back((c2 - c0) * 1e3);
                    t->handler.push_back(ms(t1 - t0));
                    t->paint.push_back(ms(t2 - t1));
                    t->handlerCpu.push_back((c1 - c0) * 1e3);
                    t->paintCpu.push_back((c2 - c1) * 1e3);
                    t->search.push_back(ms(s1 - s0));
                    t->searchCpu.push_back((sc1 - sc0) * 1e3);
                }
                ++keys;
            }
        }
    }
    for (auto _ : state) {}
    // Each series at the percentiles reported, by the length typed so far.
    struct Reported {
        const char* name;
        std::vector<double> Times::*series;
        double at;
    };
    static const Reported kReported[] = {
        {"_p50", &Times::wall, 0.5},
        {"_p95", &Times::wall, 0.95},
        {"_cpu_p50", &Times::cpu, 0.5},
        {"_cpu_p95", &Times::cpu, 0.95},
        {"_search_p50", &Times::search, 0.5},
        {"_search_p95", &Times::search, 0.95},
        {"_search_cpu_p50", &Times::searchCpu, 0.5},
        {"_search_cpu_p95", &Times::searchCpu, 0.95},
        {"_handler_p50", &Times::handler, 0.5},
        {"_paint_p50", &Times::paint, 0.5},
        {"_handler_cpu_p50", &Times::handlerCpu, 0.5},
        {"_paint_cpu_p50", &Times::paintCpu, 0.5},
    };
    static const char* const kClass[] = {"all", "len1", "len2", "len3+"};
    for (int k = 0; k < 4; ++k)
        for (const Reported& r : kReported)
            state.counters[std::string(kClass[k]) + r.name] = Percentile(times[k].*r.series, r.at);
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["unpainted"] = unpainted;
    state.counters["errors"] = dialogs.errors;
    dialogs.errors = 0;
    window.reset();
    form.reset();
}
BENCHMARK(BM_MatchesKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
