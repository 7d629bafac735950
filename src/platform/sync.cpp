#include "sync.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kx {

namespace {

struct Request {
    enum State { Queued, Running, Done, Skipped };
    const std::function<void()>* work;
    const std::atomic<bool>* skip;
    State state = Queued;
    std::exception_ptr error;
};

// Never destroyed: a detached painter thread may still be on its way out of Synchronize
// (waking from its wait, or telling the window thread) when the process exits, and must
// not find the lock and the conditions gone.
struct Shared {
    std::mutex mutex;
    std::condition_variable arrived;   // the window thread waits for work
    std::condition_variable finished;  // callers wait for their work
    std::deque<Request*> queue;
};
Shared& shared = *new Shared;
std::mutex& mutex = shared.mutex;
std::condition_variable& arrived = shared.arrived;
std::condition_variable& finished = shared.finished;
std::deque<Request*>& queue = shared.queue;
std::atomic<bool> wakePosted{false};

// Asks the window thread's event loop to run the queue.
void PostWake() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || wakePosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        app,
        [] {
            wakePosted = false;
            CheckSynchronize();
        },
        Qt::QueuedConnection);
}

}  // namespace

bool Synchronize(const std::function<void()>& work, const std::atomic<bool>* skip) {
    if (skip && skip->load()) return false;
    if (IsWindowThread()) {
        work();
        return true;
    }
    Request request{&work, skip, Request::Queued, nullptr};
    {
        std::lock_guard lock(mutex);
        queue.push_back(&request);
    }
    arrived.notify_all();
    PostWake();
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] {
        if (request.state == Request::Queued && skip && skip->load()) {
            std::erase(queue, &request);
            request.state = Request::Skipped;
        }
        return request.state == Request::Done || request.state == Request::Skipped;
    });
    if (request.error) std::rethrow_exception(request.error);
    return request.state == Request::Done;
}

void WakeSynchronizeWaiters() {
    { std::lock_guard lock(mutex); }
    finished.notify_all();
}

bool CheckSynchronize(int timeoutMs) {
    if (!IsWindowThread()) return false;
    bool any = false;
    std::unique_lock lock(mutex);
    if (queue.empty() && timeoutMs > 0)
        arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !queue.empty(); });
    while (!queue.empty()) {
        Request* request = queue.front();
        queue.pop_front();
        if (request->skip && request->skip->load()) {
            request->state = Request::Skipped;
            finished.notify_all();
            continue;
        }
        request->state = Request::Running;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*request->work)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        request->error = error;
        request->state = Request::Done;  // the caller may free the request from here on
        finished.notify_all();
        any = true;
    }
    return any;
}

}  // namespace kx
