#include "files.h"

#include "cp1251.h"
#include "errors.h"
#include "words.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <type_traits>

namespace kx {

namespace {

// Base loads run on their own threads and resolve paths while a test may point the
// program at another folder: the folder is read and written under a lock.
struct DataFolderStore {
    std::mutex lock;
    std::string folder;
};

DataFolderStore& TheDataFolder() {
    static DataFolderStore store;
    return store;
}

bool Exists(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

// Finds a directory entry equal to name without regard to letter case; empty when none.
// Of several, the first in byte order, whatever order the folder lists them in.
std::string MatchWithoutCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if ((found.empty() || entry < found) && SameNameWithoutCase(entry, name)) found = entry;
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string ExecutablePath() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    const size_t cut = exe.find_last_of('/');
    return cut == std::string::npos ? std::string("./") : exe.substr(0, cut + 1);
}

std::string FindEntryWithoutCase(const std::string& nativeFolder, const std::string& name) {
    const std::string folder =
        nativeFolder.empty() || nativeFolder.back() == '/' ? nativeFolder : nativeFolder + '/';
    if (Exists(folder + name)) return name;
    return MatchWithoutCase(folder, name);
}

std::string DataFolder() {
    DataFolderStore& store = TheDataFolder();
    const std::lock_guard hold(store.lock);
    if (store.folder.empty()) store.folder = ExecutableFolder();
    return store.folder;
}

void SetDataFolder(const std::string& nativeFolder) {
    std::string f = nativeFolder;
    if (f.empty() || f.back() != '/') f += '/';
    DataFolderStore& store = TheDataFolder();
    const std::lock_guard hold(store.lock);
    store.folder = std::move(f);
}

std::string NativePath(const std::string& described) {
    std::string prefix;
    std::string rest = described;
    const std::string data = DataFolder();
    if (described.compare(0, data.size(), data) == 0) {
        prefix = data;
        rest = described.substr(data.size());
    }
    for (char& c : rest)
        if (c == '\\') c = '/';
    const std::string converted = Cp1251ToUtf8(rest);
    std::string exact = prefix + converted;
    if (Exists(exact)) return exact;

    // Walk the components, taking a case-insensitive match where the exact name is missing.
    std::string path = prefix;
    if (prefix.empty() && !converted.empty() && converted[0] == '/') path.assign(1, '/');
    size_t pos = 0;
    bool lost = false;
    while (pos <= converted.size()) {
        size_t end = converted.find('/', pos);
        if (end == std::string::npos) end = converted.size();
        const std::string comp = converted.substr(pos, end - pos);
        const bool last = end == converted.size();
        if (!comp.empty()) {
            std::string candidate = path + comp;
            if (!lost && !Exists(candidate) && comp != "." && comp != "..") {
                const std::string match = MatchWithoutCase(path, comp);
                if (!match.empty()) candidate = path + match;
                else lost = true;  // nothing below a missing folder can match
            }
            path = candidate;
        }
        if (!last) path += '/';
        pos = end + 1;
    }
    return path;
}

std::string ScreenUtf8(std::string_view bytes) {
    const std::string data = DataFolder();
    std::string out;
    size_t pos = 0;
    while (pos <= bytes.size()) {
        const size_t hit = data.empty() ? std::string_view::npos : bytes.find(data, pos);
        if (hit == std::string_view::npos) {
            out += Cp1251ToUtf8(bytes.substr(pos));
            break;
        }
        out += Cp1251ToUtf8(bytes.substr(pos, hit - pos));
        out += WellFormedUtf8(data);
        // The rest of that path (up to a closing quote or the end of the line) is shown in
        // the same native form: "/" throughout, never ".../Base1\\Base.csv".
        pos = hit + data.size();
        const size_t end = std::min(bytes.find_first_of("\"\r\n", pos), bytes.size());
        std::string rest(bytes.substr(pos, end - pos));
        for (char& c : rest)
            if (c == '\\') c = '/';
        out += Cp1251ToUtf8(rest);
        pos = end;
    }
    return out;
}

bool FileExists(const std::string& described) {
    struct stat st;
    return ::stat(NativePath(described).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool StampOf(const std::string& described, FileStamp& stamp) {
    stamp.native = NativePath(described);
    struct stat st;
    if (::stat(stamp.native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    stamp.device = static_cast<unsigned long long>(st.st_dev);
    stamp.inode = static_cast<unsigned long long>(st.st_ino);
    stamp.size = static_cast<long long>(st.st_size);
    stamp.changedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

std::string SystemErrorText(int err) {
    // The system speaks UTF-8 (or ASCII in the C locale), as the toolkit takes it too.
    std::string text = Utf8ToCp1251(std::strerror(err));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

void AskForHugePages(void* data, size_t size) {
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    if (size < 4 * kHuge) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

namespace {

enum class ReadEnd { Done, TooLarge, Failed };

// Reads an open file to its end into data (a std::string or FileBytes), `expected` bytes
// first, then on in pieces while more comes; at most `limit` bytes.
template <class Buffer>
ReadEnd ReadToEnd(int fd, Buffer& data, size_t expected, size_t limit) {
    data.resize(expected);
    size_t done = 0;
    char probe[4096];  // once the expected size is in: is there more?
    for (;;) {
        const bool full = done == data.size();
        const ssize_t n = full ? ::read(fd, probe, sizeof probe)
                               : ::read(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadEnd::Failed;
        }
        if (n == 0) break;
        if (full) {
            if (limit - done < static_cast<size_t>(n)) return ReadEnd::TooLarge;
            data.append(probe, static_cast<size_t>(n));
        }
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return ReadEnd::Done;
}

[[noreturn]] void RefuseOpen(const std::string& described, int err) {
    throw EFOpenError(Format("Cannot open file \"%s\". %s", described, SystemErrorText(err)));
}

[[noreturn]] void RefuseSize(const std::string& described, size_t limit, const char* tooLarge,
                             long long size) {
    throw EOutOfMemory(
        tooLarge ? Format(tooLarge, size)
                 : Format("File \"%s\" too large", described) + Format(" (%d bytes", size) +
                       Format("; the limit is %d bytes)", static_cast<long long>(limit)));
}

// The one way a file is opened for reading: without waiting, since opening a FIFO would block
// until a writer comes and a device never ends; such a file is refused once fstat has said
// what it is, and so is one over `limit` bytes. `described` names it in messages.
int OpenRegular(const std::string& native, const std::string& described, size_t limit,
                const char* tooLarge, struct stat& st) {
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) RefuseOpen(described, errno);
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    if (err != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        if (err != 0) RefuseOpen(described, err);
        if (!S_ISREG(st.st_mode))
            throw EFOpenError(
                Format("Cannot open file \"%s\". %s", described, "Not a regular file"));
        RefuseSize(described, limit, tooLarge, static_cast<long long>(st.st_size));
    }
    return fd;
}

// The one reader of whole files: `native` is opened, `described` names it in messages.
template <class Buffer = std::string>
Buffer ReadNative(const std::string& native, const std::string& described, size_t limit,
                  const char* tooLarge) {
    auto tooMuch = [&](long long size) { RefuseSize(described, limit, tooLarge, size); };
    struct stat st {};
    const int fd = OpenRegular(native, described, limit, tooLarge, st);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Read straight into the string, in the size the file has now; it grows if the file
    // does while being read, up to the limit.
    Buffer data;
    const size_t expected =
        st.st_size > 0 ? static_cast<size_t>(st.st_size) : std::min(limit, size_t(1) << 16);
    ReadEnd end = ReadEnd::Failed;
    if constexpr (std::is_same_v<Buffer, FileBytes>) {
        if (st.st_size > 0)
            if (auto mapped = FileMapping::Map(fd, expected)) return FileBytes(std::move(mapped));
    }
    try {
        data.reserve(expected);
        AskForHugePages(data.data(), expected);
        end = ReadToEnd(fd, data, expected, limit);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(Format("Out of memory reading \"%s\"", described));
    }
    if (end == ReadEnd::TooLarge) tooMuch(static_cast<long long>(data.size()));
    if (end == ReadEnd::Failed) ThrowReadError();
    return data;
}

}  // namespace

std::string ReadWholeFile(const std::string& described, size_t limit, const char* tooLarge) {
    return ReadNative(NativePath(described), described, limit, tooLarge);
}

FileBytes::FileBytes() = default;
FileBytes::FileBytes(std::string bytes) : string_(std::move(bytes)) {}
FileBytes::FileBytes(std::unique_ptr<FileMapping> mapped) : mapped_(std::move(mapped)) {}
FileBytes::FileBytes(FileBytes&&) noexcept = default;
FileBytes& FileBytes::operator=(FileBytes&&) noexcept = default;
FileBytes::~FileBytes() = default;

void FileBytes::reserve(size_t n) {
    if (raw_ && n <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<char[]>(n + 1);
    const size_t kept = size();
    std::memcpy(grown.get(), data(), kept);
    grown[kept] = '\0';
    raw_ = std::move(grown);
    string_ = std::string();
    mapped_.reset();
    size_ = kept;
    capacity_ = n;
}

void FileBytes::resize(size_t n) {
    if (!raw_ || n > capacity_) reserve(std::max(n, 2 * capacity()));
    size_ = n;
    raw_[n] = '\0';
}

void FileBytes::append(const char* bytes, size_t n) {
    const size_t at = size();
    resize(at + n);
    std::memcpy(raw_.get() + at, bytes, n);
}

FileBytes ReadWholeFileBytes(const std::string& described, size_t limit, const char* tooLarge) {
    return ReadNative<FileBytes>(NativePath(described), described, limit, tooLarge);
}

FileBlocks::FileBlocks(const std::string& described, size_t blockSize, size_t limit,
                       const char* tooLarge)
    : described_(described),
      limit_(limit),
      tooLarge_(tooLarge),
      blockSize_(std::max<size_t>(blockSize, 1)) {
    struct stat st {};
    fd_ = OpenRegular(NativePath(described), described, limit, tooLarge, st);
    try {
        buffer_ = std::make_unique_for_overwrite<char[]>(blockSize_);  // read() fills it
    } catch (const std::bad_alloc&) {
        ::close(fd_);
        throw EOutOfMemory(Format("Out of memory reading \"%s\"", described));
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FileBlocks::~FileBlocks() { ::close(fd_); }

std::string_view FileBlocks::Next() {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), blockSize_);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowReadError();
        }
        // As ReadWholeFile says it: the size before the read that went past the limit.
        if (limit_ - done_ < static_cast<size_t>(n))
            RefuseSize(described_, limit_, tooLarge_, static_cast<long long>(done_));
        done_ += static_cast<size_t>(n);
        return {buffer_.get(), static_cast<size_t>(n)};
    }
}

std::string FileBlocks::ReadAt(unsigned long long offset, size_t size) {
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowReadError();
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

namespace {

// Follows symbolic links to the file they lead to (which need not exist yet); false on a
// loop or a link that cannot be read.
bool FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            const size_t cut = path.find_last_of('/');
            link.insert(0, cut == std::string::npos ? std::string() : path.substr(0, cut + 1));
        }
        path = std::move(link);
    }
    errno = ELOOP;
    return false;
}

std::string RandomTag() {
    unsigned char raw[8];
    std::random_device rd;
    for (unsigned char& c : raw) c = static_cast<unsigned char>(rd());
    static const char hex[] = "0123456789abcdef";
    std::string tag;
    for (const unsigned char c : raw) {
        tag += hex[c >> 4];
        tag += hex[c & 15];
    }
    return tag;
}

// Temporary files are named "." + name + "." + pid + "." + tag + ".tmp" beside the file.
std::string TempPrefix(const std::string& name) { return "." + name + "."; }

// The pid in a temporary file's name when the entry is one of ours for `name` (for any
// name when empty): "." + name + "." + pid + "." + tag + ".tmp", or the form earlier
// versions gave their copies, name + ".kodarix-copy-" + pid. -1 otherwise.
long long TemporaryPid(std::string_view entry, const std::string& name) {
    auto digits = [](std::string_view d) -> long long {
        if (d.empty() || d.size() > 9) return -1;
        long long pid = 0;
        for (const char c : d) {
            if (c < '0' || c > '9') return -1;
            pid = pid * 10 + (c - '0');
        }
        return pid;
    };
    constexpr std::string_view kOldCopy = ".kodarix-copy-";
    if (const size_t at = entry.rfind(kOldCopy); at != std::string_view::npos && at > 0)
        return name.empty() || entry.substr(0, at) == name
                   ? digits(entry.substr(at + kOldCopy.size()))
                   : -1;
    if (entry.size() < 6 || entry[0] != '.' || !entry.ends_with(".tmp")) return -1;
    std::string_view rest = entry.substr(1, entry.size() - 5);  // name.pid.tag
    const size_t tagDot = rest.rfind('.');
    if (tagDot == std::string_view::npos) return -1;
    rest = rest.substr(0, tagDot);
    const size_t pidDot = rest.rfind('.');
    if (pidDot == std::string_view::npos || pidDot == 0) return -1;
    if (!name.empty() && rest.substr(0, pidDot) != name) return -1;
    return digits(rest.substr(pidDot + 1));
}

}  // namespace

std::string TemporaryNameFor(const std::string& nativeTarget) {
    const size_t cut = nativeTarget.find_last_of('/');
    const std::string folder =
        cut == std::string::npos ? std::string() : nativeTarget.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? nativeTarget : nativeTarget.substr(cut + 1);
    // The pid, the tag and the dots take 32 bytes: a name near the system's 255 is cut, so
    // that a file of a long name can still be written.
    if (name.size() > 200) name.resize(200);
    return folder + TempPrefix(name) + std::to_string(::getpid()) + "." + RandomTag() + ".tmp";
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const long long pid = TemporaryPid(e->d_name, name);
        if (pid < 0) continue;
        const std::string full = folder + e->d_name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const bool gone =
            pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (pid == ::getpid() || gone) ::unlink(full.c_str());
    }
    ::closedir(dir);
}

namespace {

bool Fail(int fd, const std::string& temp) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    errno = err;
    return false;
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Rewrites the file `old` describes through the file itself, so that it keeps its owner,
// group, mode and links: the new bytes from the start, then the rest cut off. Not atomic: a
// crash or a full disk in the middle leaves the file cut short or mixed, which is why it
// serves only the files a new one could not replace without changing their owner.
bool WriteInPlace(const std::string& target, const struct stat& old, const std::string& bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now;
    // Still the file that was looked at, and still a regular one.
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev ||
        now.st_ino != old.st_ino) {
        ::close(fd);
        errno = EAGAIN;
        return false;
    }
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    errno = err;
    return written && closed;
}

}  // namespace

bool ReplaceFileContents(const std::string& described, const std::string& bytes) {
    return ReplaceNativeFileContents(NativePath(described), bytes);
}

bool ReplaceNativeFileContents(const std::string& native, const std::string& bytes) {
    std::string target = native;
    // A link is written through: the file it leads to gets the new contents, the link stays.
    if (!FollowLinks(target)) return false;
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // A file the user made read-only stays as it is, even where the folder would let a
        // rename replace it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const size_t cut = target.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? target : target.substr(cut + 1);

    // A name of our own, created exclusively: a leftover or another user's file of any name
    // is never opened, never followed and never written.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TemporaryNameFor(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (!WriteAll(fd, bytes.data(), bytes.size())) return Fail(fd, temp);
    if (exists) {
        // Owner and mode of the file being replaced; only a privileged user can give a file
        // away, and the owner writing their own file needs no change.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (errno != EPERM) return Fail(fd, temp);
            struct stat made;
            if (::fstat(fd, &made) != 0) return Fail(fd, temp);
            if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
                // Another user's file that we may write but not give away (a shared folder):
                // a new file would become ours, so this one is written in place instead.
                Fail(fd, temp);
                return WriteInPlace(target, old, bytes);
            }
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) return Fail(fd, temp);
    }
    if (::fsync(fd) != 0) return Fail(fd, temp);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return Fail(fd, temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) return Fail(fd, temp);
    // The rename itself reaches the disk only with its folder.
    if (!SyncFolder(folder.empty() ? "." : folder)) return false;
    RemoveLeftoverTemporaries(folder, name);
    return true;
}

bool SyncFolder(const std::string& native) {
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

std::string ReadRegularFile(const std::string& native, size_t limit) {
    // Messages are 1251 text, the path too.
    return ReadNative(native, Utf8ToCp1251(native), limit, nullptr);
}

std::string ExecutableName() {
    const std::string exe = ExecutablePath();
    const size_t cut = exe.find_last_of('/');
    return Utf8ToCp1251(cut == std::string::npos ? exe : exe.substr(cut + 1));
}

std::string TitleFromExecutableName(const std::string& name) {
    std::string title = name.substr(0, name.find('.'));
    if (title.size() > 1) title = title.substr(0, 1) + LowerCase(title.substr(1));
    return title;
}

std::string ApplicationTitle() { return TitleFromExecutableName(ExecutableName()); }

}  // namespace kx
