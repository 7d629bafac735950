// Which thread is the window's, and a lower priority for the others: apart from the
// synchronising with the toolkit's event loop, as a search without the toolkit uses them.
#include "sync.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kx {

namespace {
const std::thread::id firstThread = std::this_thread::get_id();
}

// Asking Qt (QThread::currentThread) would make Qt adopt every painter thread that asks.
bool IsWindowThread() { return std::this_thread::get_id() == firstThread; }

void LowerThreadPriority() {
    if (IsWindowThread()) return;
    // On Linux a thread id names one thread here; a failure only leaves the priority as is.
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice + 10, 19));
}

}  // namespace kx
