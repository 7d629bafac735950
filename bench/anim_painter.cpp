// GIF animation figures.
//   StopLatency: from a stop request (the picture's StopPainting) to the end of the painter
//   thread, while the painter sits in a long delay.
//   IdleWindowCpu: CPU time of the whole process (all threads, from /proc/self/stat) while a
//   picture box in a shown window plays a two-frame animation with 100 ms delays for 10 s,
//   as a percentage of one core.
//   WindowThreadPerFrame: a 1165 x 859, 256-colour, 10-frame animated picture (made from a
//   plasma fractal with noise by ImageMagick's convert on the first run, kept in
//   $KODARIX_BENCH_DATA or /tmp/kodarix-bench) played in a picture box of its size at the
//   shortest delay. Per frame shown, in the first pass (each frame's bitmap made before it
//   is shown) and in two later passes: CPU time of the window thread (thread CPU clock),
//   and the longest time the window thread could not serve its event loop (the largest
//   gap of a 1 ms timer). Medians of 5 runs.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_anim_painter
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_anim_painter
#include "drawing.h"
#include "gif_writer.h"
#include "thread_clock.h"

#include "pictures/gif/gif.h"
#include "pictures/gif/painter.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "widgets/image_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string TwoFrames(int delay) {
    kx::test::GifBuilder b;
    b.Header(32, 32, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}).Loop(0);
    std::vector<uint8_t> a(32 * 32), c(32 * 32);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(i % 4);
        c[i] = uint8_t((i / 32) % 4);
    }
    b.GraphicControl(1, delay).Image(0, 0, 32, 32, a, 2);
    b.GraphicControl(1, delay).Image(0, 0, 32, 32, c, 2);
    return b.Trailer().Bytes();
}

// The system clock, telling when a painter has begun a wait.
class WatchedClock final : public kx::TClock {
public:
    int64_t Now() override { return real_.Now(); }
    bool Wait(kx::TAutoResetEvent& event, int64_t ms) override {
        waiting = true;
        return real_.Wait(event, ms);
    }
    void Sleep(int64_t ms) override { real_.Sleep(ms); }
    std::atomic<bool> waiting{false};

private:
    kx::TClock& real_ = kx::Clock();  // taken before this clock is put in its place
};

void StopLatency(benchmark::State& state) {
    const std::string bytes = TwoFrames(60000);
    WatchedClock clock;
    kx::SetClock(&clock);
    QImage surface(32, 32, QImage::Format_RGB32);
    kx::TCanvas canvas(&surface);
    std::vector<double> samples;
    for (auto _ : state) {
        auto g = kx::test::LoadGraphic<kx::TGIFImage>(bytes);
        clock.waiting = false;
        g->Draw(canvas, {0, 0, 32, 32});
        while (!clock.waiting) kx::CheckSynchronize(1);
        const auto start = std::chrono::steady_clock::now();
        g->StopPainting();
        while (kx::TGIFPainter::LiveCount() > 0) kx::CheckSynchronize(0);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    kx::SetClock(nullptr);
    // The mean hides how often a busy machine makes a stop slow: give the spread as well.
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p95_us"] = samples[samples.size() * 95 / 100];
    state.counters["max_us"] = samples.back();
}
BENCHMARK(StopLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

double ProcessCpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void IdleWindowCpu(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(120, 60);
        auto* box = new kx::TImageView(&window);
        box->setGeometry(8, 8, 105, 105);
        window.show();
        box->Picture().Assign(kx::test::LoadGraphic<kx::TGIFImage>(TwoFrames(10)));
        auto* g = static_cast<kx::TGIFImage*>(box->Picture().Graphic());
        int frames = 0;
        g->OnAfterPaint = [&frames](kx::TGIFPainter*) { ++frames; };
        QApplication::processEvents();
        const double cpu0 = ProcessCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        QEventLoop idle;  // the window's own event loop, with nothing to do but the animation
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall = timer.elapsed() / 1000.0;
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
        state.counters["frames_painted"] = frames;
    }
}
BENCHMARK(IdleWindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The animated picture of the figure, made once by ImageMagick.
constexpr int kLargeFrames = 10;
std::string LargeAnimation() {
    const char* dir = std::getenv("KODARIX_BENCH_DATA");
    const std::filesystem::path folder = dir ? dir : "/tmp/kodarix-bench";
    const std::filesystem::path path = folder / "plasma_1165x859_10frames.gif";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(folder);
        // Full frames, each quantised to its own 256 colours with Floyd-Steinberg dithering:
        // a photo-like picture, the plasma moved and noised from frame to frame.
        std::string command = "convert -seed 7 -size 1165x859 plasma:fractal";
        for (int i = 1; i < kLargeFrames; ++i)
            command += " \\( -clone 0 -attenuate 0." + std::to_string(2 + i % 7) +
                       " +noise Gaussian -roll +" + std::to_string(37 * i) + "+" +
                       std::to_string(23 * i) + " \\)";
        command += " -dither FloydSteinberg -colors 256 -set delay 3 -set dispose none -loop 0 '" +
                   path.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not make %s with ImageMagick\n", path.c_str());
            std::exit(2);
        }
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two phases of one run: the first pass, in which every frame after the first is rendered
// (its bitmap made from the indices) before it is shown, and two later passes, in which
// the frames' bitmaps exist and showing them is all there is to do.
void WindowThreadPerFrame(benchmark::State& state) {
    const std::string bytes = LargeAnimation();
    std::vector<double> firstCpu, laterCpu, firstStall, laterStall;
    for (auto _ : state) {
        QWidget window;
        window.resize(1165 + 16, 859 + 16);
        auto* box = new kx::TImageView(&window);
        box->setGeometry(8, 8, 1165, 859);
        window.show();
        box->Picture().Assign(kx::test::LoadGraphic<kx::TGIFImage>(bytes));
        auto* g = static_cast<kx::TGIFImage*>(box->Picture().Graphic());
        QEventLoop loop;
        int shown = 0;
        double marks[3] = {};
        g->OnAfterPaint = [&](kx::TGIFPainter*) {
            ++shown;
            if (shown == 1) marks[0] = 1e3 * bench::ThreadSeconds();
            if (shown == kLargeFrames) marks[1] = 1e3 * bench::ThreadSeconds();
            if (shown == 3 * kLargeFrames) {
                marks[2] = 1e3 * bench::ThreadSeconds();
                loop.quit();
            }
        };
        // The window thread's longest time away from its event loop, per phase.
        QElapsedTimer gap;
        double stall[2] = {};
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (shown >= 1 && shown < 3 * kLargeFrames) {
                double& s = stall[shown < kLargeFrames ? 0 : 1];
                s = std::max(s, double(gap.nsecsElapsed()) / 1e6);
            }
            gap.restart();
        });
        gap.start();
        tick.start();
        loop.exec();
        tick.stop();
        firstCpu.push_back((marks[1] - marks[0]) / (kLargeFrames - 1));
        laterCpu.push_back((marks[2] - marks[1]) / (2 * kLargeFrames));
        firstStall.push_back(stall[0]);
        laterStall.push_back(stall[1]);
        state.SetIterationTime((marks[2] - marks[0]) / 1e3);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["first_pass_window_cpu_ms_per_frame"] = median(firstCpu);
    state.counters["later_window_cpu_ms_per_frame"] = median(laterCpu);
    state.counters["first_pass_longest_stall_ms"] = median(firstStall);
    state.counters["later_longest_stall_ms"] = median(laterStall);
}
BENCHMARK(WindowThreadPerFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
