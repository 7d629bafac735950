#include "file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>

namespace kx {
namespace {

size_t PageSize() {
    static const size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t(4096);
    }();
    return page;
}

// The mapped files' ranges, read by the signal handler: plain atomics, no locks. A slot is
// free while its end is 0 and claimed (not yet or no longer valid) while its end is 1.
struct Slot {
    std::atomic<uintptr_t> begin{0}, end{0};
};
std::array<Slot, 256> g_slots;
struct sigaction g_previous {};

void OnBusError(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const uintptr_t end = slot.end.load(std::memory_order_acquire);
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (end <= 1 || at < begin || at >= end) continue;
        // The file ends before this page now: zeros from here on, and the read goes on.
        const uintptr_t page = at & ~(static_cast<uintptr_t>(PageSize()) - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            errno = saved;
            return;
        }
    }
    errno = saved;
    // Not a mapped file's: whatever was there before the guard decides.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) return g_previous.sa_sigaction(sig, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        return g_previous.sa_handler(sig);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    ::raise(SIGBUS);  // pending until the handler returns, then ends the process
}

constexpr size_t kHuge = size_t(2) << 20;  // a huge page, where the system has them

// n bytes of zeros at an address that is a multiple of `align` (a multiple of the page size),
// or nullptr: then a huge page can back each aligned 2 MB of it.
char* AlignedZeros(size_t n, size_t align, int protection) {
    if (n > SIZE_MAX - align) return nullptr;
    void* any = ::mmap(nullptr, n + align, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (any == MAP_FAILED) return nullptr;
    const auto from = reinterpret_cast<uintptr_t>(any);
    const uintptr_t at = (from + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
    if (at > from) ::munmap(any, at - from);
    if (const uintptr_t tail = from + n + align - (at + n); tail > 0)
        ::munmap(reinterpret_cast<void*>(at + n), tail);
    return reinterpret_cast<char*>(at);
}

bool InstallGuard() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previous) == 0;
    }();
    return installed;
}

size_t ClaimSlot() {
    for (size_t i = 0; i < g_slots.size(); ++i) {
        uintptr_t free = 0;
        if (g_slots[i].end.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) return i;
    }
    return g_slots.size();
}

void ReleaseSlot(size_t i) {
    g_slots[i].end.store(1, std::memory_order_release);
    g_slots[i].begin.store(0, std::memory_order_release);
    g_slots[i].end.store(0, std::memory_order_release);
}

}  // namespace

std::unique_ptr<FileMapping> FileMapping::Map(int fd, size_t size) {
    const size_t page = PageSize();
    if (size == 0 || size > SIZE_MAX - 2 * page || !InstallGuard()) return nullptr;
    const size_t span = (size + page - 1) / page * page;
    // Zeros first, the file over them: the page after the file's stays zero. Aligned as a
    // huge page is, so that the private copy can be made of huge pages.
    char* region = AlignedZeros(span + page, span >= 2 * kHuge ? kHuge : page, PROT_READ);
    if (!region) return nullptr;
    const size_t slot = ClaimSlot();
    if (slot == g_slots.size()) {
        ::munmap(region, span + page);
        return nullptr;
    }
    g_slots[slot].begin.store(reinterpret_cast<uintptr_t>(region), std::memory_order_release);
    g_slots[slot].end.store(reinterpret_cast<uintptr_t>(region + span), std::memory_order_release);
    // Populated at once: the table's cut reads every page next, and one call maps them all
    // for less than the faults of a page at a time.
    if (::mmap(region, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) ==
        MAP_FAILED) {
        ReleaseSlot(slot);
        ::munmap(region, span + page);
        return nullptr;
    }
    return std::unique_ptr<FileMapping>(new FileMapping(region, span, size, slot));
}

FileMapping::~FileMapping() {
    ::munmap(region_, span_ + PageSize());
    ReleaseSlot(slot_);
}

void FileMapping::MakePrivate(const std::atomic<bool>* stop) const {
    struct Stopped {};
    try {
        std::call_once(private_, [this, stop] {
            // Piece by piece, so that the copy never holds the whole file twice; a piece is a huge
            // page where the region is aligned for them.
            const bool huge = reinterpret_cast<uintptr_t>(region_) % kHuge == 0;
            for (size_t at = 0; at < span_; at += kHuge) {
                if (stop && stop->load(std::memory_order_relaxed)) throw Stopped{};
                // A piece already copied by a call that was stopped is copied again: the same
                // bytes.
                const size_t n = std::min(kHuge, span_ - at);
                const bool whole = huge && n == kHuge;
                char* copy = AlignedZeros(n, whole ? kHuge : PageSize(), PROT_READ | PROT_WRITE);
                if (!copy) throw std::bad_alloc();
                if (whole) ::madvise(copy, n, MADV_HUGEPAGE);
                std::memcpy(copy, region_ + at, n);
                // Moved over the file's pages in one step: a reader sees the old page or the copy.
                if (::mprotect(copy, n, PROT_READ) != 0 ||
                    ::mremap(copy, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, region_ + at) ==
                        MAP_FAILED) {
                    ::munmap(copy, n);
                    throw std::bad_alloc();
                }
            }
        });
    } catch (const Stopped&) {
        // not done: call_once lets a later call start again
    }
}

}  // namespace kx
