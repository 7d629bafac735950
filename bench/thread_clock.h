// This thread's CPU time: on a machine shared with other work, ours and the peer timed by it
// in one loop see the same share of the machine.
#pragma once
#include <ctime>

namespace bench {

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace bench
