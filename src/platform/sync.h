// Work handed from other threads to the window thread. A thread other than the window
// thread never touches a canvas or a widget itself: it queues the work and blocks until the
// window thread has run it. The window thread runs the queue from its event loop and also
// inside any wait for such a thread (CheckSynchronize), so neither can block the other.
#pragma once
#include <atomic>
#include <functional>

namespace kx {

// The process's first thread: the one that runs main(), the application object and the windows.
bool IsWindowThread();

// Lowers the calling thread's priority (never the window thread's): background work such as
// building an index then takes only the time that the window and the display server leave.
void LowerThreadPriority();

// Runs work on the window thread and returns when it has run; on the window thread it runs
// at once. When skip is given and is true before the work has begun, the work is dropped
// and false is returned (a stopped thread does no further window work). An exception
// thrown by the work is passed on to the caller.
bool Synchronize(const std::function<void()>& work, const std::atomic<bool>* skip = nullptr);

// Makes threads blocked in Synchronize look at their skip flag again; call after setting it.
void WakeSynchronizeWaiters();

// Window thread: runs the queued work. When nothing is queued it waits up to timeoutMs for
// work to arrive. True when any work ran.
bool CheckSynchronize(int timeoutMs = 0);

}  // namespace kx
