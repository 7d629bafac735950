// Ours against a peer on the same input, in one loop: the two take turns, each going first
// in turn so that neither always finds the caches and the freed memory the other just left,
// and each is timed by this thread's CPU clock so both see the same share of a shared
// machine. Quick work runs in batches, so that reading the clock (a system call) stays a
// small part of what is timed. A reporter prints each benchmark's ratio and, per group of
// benchmarks (the name up to its first "/"), their geometric mean and extremes.
#pragma once
#include "thread_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Calls per timed batch: enough for a batch of the quicker side to take about 200 µs.
template <class F>
int BatchFor(F&& f) {
    f();  // the first call warms caches and memory
    const double t0 = ThreadSeconds();
    f();
    const double once = std::max(ThreadSeconds() - t0, 1e-7);
    return std::clamp(static_cast<int>(200e-6 / once), 1, 1000);
}

// Runs the race for the benchmark's iterations and sets the counters "<ours>_us",
// "<peer>_us" (per call) and `ratio` = what ratioOf makes of the two per-call times.
template <class Ours, class Peer, class Ratio>
void Race(benchmark::State& state, const char* oursName, Ours&& ours, const char* peerName,
          Peer&& peer, const char* ratio, Ratio&& ratioOf) {
    const int batch = std::min(BatchFor(ours), BatchFor(peer));
    double oursSeconds = 0, peerSeconds = 0;
    const auto time = [batch](auto& f, double& seconds) {
        const double t0 = ThreadSeconds();
        for (int i = 0; i < batch; ++i) f();
        seconds += ThreadSeconds() - t0;
    };
    bool oursFirst = false;
    for (auto _ : state) {
        if (oursFirst) time(ours, oursSeconds), time(peer, peerSeconds);
        else time(peer, peerSeconds), time(ours, oursSeconds);
        oursFirst = !oursFirst;
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    state.counters[std::string(oursName) + "_us"] = 1e6 * oursSeconds / calls;
    state.counters[std::string(peerName) + "_us"] = 1e6 * peerSeconds / calls;
    state.counters["batch"] = batch;
    state.counters[ratio] = ratioOf(oursSeconds, peerSeconds);
}

// Prints every benchmark's `ratio` counter, then per group the geometric mean, the lowest
// and the highest.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string ratio, std::string meaning)
        : ratio_(std::move(ratio)), meaning_(std::move(meaning)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.counters.count(ratio_))
                ratios_[r.benchmark_name()] = r.counters.at(ratio_).value;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, std::vector<double>> groups;
        for (const auto& [name, value] : ratios_) {
            std::printf("%-52s %s %.3f\n", name.c_str(), ratio_.c_str(), value);
            groups[name.substr(0, name.find('/'))].push_back(value);
        }
        for (const auto& [group, values] : groups) {
            double logSum = 0;
            for (double v : values) logSum += std::log(v);
            std::printf("%s: geometric mean over %zu: %.3f %s (lowest %.3f, highest %.3f)\n",
                        group.c_str(), values.size(),
                        std::exp(logSum / static_cast<double>(values.size())), meaning_.c_str(),
                        *std::min_element(values.begin(), values.end()),
                        *std::max_element(values.begin(), values.end()));
        }
    }

private:
    std::string ratio_, meaning_;
    std::map<std::string, double> ratios_;
};

}  // namespace bench
