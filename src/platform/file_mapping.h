// A regular file's bytes seen through a read-only mapping of its pages in the system's file
// cache. A large base is then ready without being copied into memory the process must first
// be given: on a virtual machine that hands freed memory back to its host, every such
// megabyte costs milliseconds (a 100 MB base took 250-350 ms to read after a few idle
// seconds, against 5-10 ms to map).
//
// What another program may do to a mapped file, and what follows:
//   - shorten it: a read past its new end would raise SIGBUS; a guard maps zeros there
//     instead, so the bytes end early (zeros, as after a NUL) and nothing crashes;
//   - rewrite it in place: until MakePrivate the bytes may change under their reader.
//     Readers bound every access by offsets they hold, never by what they find, and a sort
//     over the bytes must stay within its range when its comparisons disagree.
// A zero page always follows the bytes, so a NUL ends them whatever the file does.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace kx {

class FileMapping {
public:
    // The first `size` bytes of the open regular file fd (size > 0); nullptr when the file
    // system cannot map it, and the caller reads it instead.
    static std::unique_ptr<FileMapping> Map(int fd, size_t size);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    const char* data() const { return region_; }
    size_t size() const { return size_; }

    // Copies the bytes into the process's own memory at the same addresses, piece by piece,
    // so that no later change of the file reaches them; readers on other threads go on
    // reading meanwhile. Done once; a second caller waits for the first. A set `stop` ends
    // it between two pieces, the rest left mapped (a later call goes on). Raises
    // std::bad_alloc when memory for the copy cannot be had.
    void MakePrivate(const std::atomic<bool>* stop = nullptr) const;

private:
    FileMapping(char* region, size_t span, size_t size, size_t slot)
        : region_(region), span_(span), size_(size), slot_(slot) {}
    char* region_;  // the file's pages, then the zero page
    size_t span_;   // the file's pages in bytes, without the zero page
    size_t size_;
    size_t slot_;  // in the guard's table
    mutable std::once_flag private_;
};

}  // namespace kx
