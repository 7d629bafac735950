// Paths and files. A path inside the program is a described path: 8-bit (1251) bytes with
// "\" separators, built by plain concatenation off the data folder. It becomes a native
// path only at the system call.
#pragma once
#include "file_mapping.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kx {

// The executable's folder with a trailing separator. It is kept in its native form (UTF-8
// bytes); NativePath() recognises it as a prefix and never converts it a second time.
std::string DataFolder();
// Tests point the program at a fixture folder (native path; a separator is appended).
void SetDataFolder(const std::string& nativeFolder);

// The running executable's full path, and its folder with a trailing separator; native.
std::string ExecutablePath();
std::string ExecutableFolder();

// The name of the entry of a native folder that is `name` (native), exactly or else without
// regard to letter case, as the program's own look-ups find it; empty when there is none.
std::string FindEntryWithoutCase(const std::string& nativeFolder, const std::string& name);

// Described path -> native UTF-8 path: "\" becomes "/", 1251 becomes UTF-8, and where no
// entry matches exactly each component is matched without regard to letter case.
std::string NativePath(const std::string& described);

// Text for the screen: 1251 bytes converted, except where the data folder's own native
// (UTF-8) form stands in it, which is kept as it is (a path in an error message); the rest
// of such a path, up to a double quote or the end of the line, gets "/" separators.
std::string ScreenUtf8(std::string_view bytes);
inline QString ScreenText(std::string_view bytes) {
    return QString::fromStdString(ScreenUtf8(bytes));
}

// An existing entry that is not a folder.
bool FileExists(const std::string& described);

// What tells one state of a file from another: where it lies and, from its last change,
// its identity, size and time. Equal stamps mean the same unchanged file.
struct FileStamp {
    std::string native;
    unsigned long long device = 0, inode = 0;
    long long size = 0, changedNs = 0;
    auto operator<=>(const FileStamp&) const = default;
};
// False when the file cannot be looked at or is a folder.
bool StampOf(const std::string& described, FileStamp& stamp);

// Asks that a large buffer not yet touched be backed by huge pages where the system allows
// it: tens of MB then cost a few dozen page faults instead of thousands. Only advice.
void AskForHugePages(void* data, size_t size);

// What ReadWholeFile reads at most unless told otherwise: far beyond any picture or
// config.ini the program makes sense of, far below what would exhaust memory.
constexpr size_t kReadLimit = size_t(1) << 30;

// The whole of a regular file. It is opened without waiting and looked at before a byte is
// read: a FIFO, a device or a folder raises EFOpenError "Cannot open file "%s". %s" (as does
// a file that cannot be opened), and a file of more than `limit` bytes raises EOutOfMemory
// with `tooLarge` (a pattern with %d for the size; a message naming the file when null),
// whether its size says so at the start or it grows past the limit while being read.
std::string ReadWholeFile(const std::string& described, size_t limit = kReadLimit,
                          const char* tooLarge = nullptr);

// A file's bytes in memory that is not zero-filled before the read fills it (for a large
// base that fill is a pass of its own over tens of MB), a string adopted as it is, or a
// mapped file (file_mapping.h: its bytes may change until MakePrivate). A NUL always
// follows the bytes, as in a std::string.
class FileBytes {
public:
    FileBytes();
    explicit FileBytes(std::string bytes);
    explicit FileBytes(std::unique_ptr<FileMapping> mapped);
    FileBytes(FileBytes&&) noexcept;
    FileBytes& operator=(FileBytes&&) noexcept;
    ~FileBytes();
    const char* data() const {
        return mapped_ ? mapped_->data() : raw_ ? raw_.get() : string_.data();
    }
    size_t size() const { return mapped_ ? mapped_->size() : raw_ ? size_ : string_.size(); }
    size_t capacity() const { return raw_ ? capacity_ : mapped_ ? size() : string_.capacity(); }
    std::string_view view() const { return {data(), size()}; }
    bool Mapped() const { return mapped_ != nullptr; }
    // A mapped file's bytes copied into the process's own memory (see FileMapping); the
    // others are private already.
    void MakePrivate(const std::atomic<bool>* stop = nullptr) const {
        if (mapped_) mapped_->MakePrivate(stop);
    }
    // While reading into it (never a mapped file, whose pages are read-only): room for n
    // bytes, the bytes kept, the new ones unset.
    char* data() { return const_cast<char*>(std::as_const(*this).data()); }
    void reserve(size_t n);
    void resize(size_t n);
    void append(const char* bytes, size_t n);

private:
    std::unique_ptr<char[]> raw_;  // when set: size_ bytes, then a NUL
    size_t size_ = 0, capacity_ = 0;
    std::string string_;
    std::unique_ptr<FileMapping> mapped_;
};
// ReadWholeFile into such a buffer: the same checks, the same messages. A regular file
// that is not empty is mapped rather than read where its file system allows it.
FileBytes ReadWholeFileBytes(const std::string& described, size_t limit = kReadLimit,
                             const char* tooLarge = nullptr);

// A regular file read once from start to end in blocks of at most blockSize bytes, so that
// memory does not grow with the file: opened and refused as ReadWholeFile does, with the same
// messages, and a file that grows past `limit` while being read raises EOutOfMemory likewise.
// A failed read raises EReadError.
class FileBlocks {
public:
    FileBlocks(const std::string& described, size_t blockSize, size_t limit = kReadLimit,
               const char* tooLarge = nullptr);
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    // The next bytes; empty at the end of the file. Valid until the next call.
    std::string_view Next();
    // `size` bytes from `offset`, fewer where the file now ends (it may have changed since).
    std::string ReadAt(unsigned long long offset, size_t size);

private:
    int fd_ = -1;
    std::string described_;
    size_t limit_;
    const char* tooLarge_;
    size_t blockSize_;
    size_t done_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// The operating system's text for an errno value, without trailing full stops and spaces.
std::string SystemErrorText(int err);

// Writes all of data to an open descriptor, going on after interruptions; false on an error.
bool WriteAll(int fd, const char* data, size_t size);

// Writes a uniquely named temporary file (created exclusively) beside the target and renames
// it over the target, then syncs the folder, so the old file survives any failure and a
// power loss cannot bring it back. A symbolic link is written through to the file it leads
// to; that file keeps its mode and owner. A file the user may not write is refused even
// where the folder would allow the rename. Temporary files left by killed runs are removed
// after a successful write. Another user's file that this user may write but not give away
// (a shared folder, a world-writable file) is rewritten in place instead, so that it keeps
// its owner: that write is not atomic, and a crash in it can leave the file cut short. Returns
// false (errno set) when the write was refused or failed; the temporary file is then gone.
bool ReplaceFileContents(const std::string& described, const std::string& bytes);
// The same for a native path (a file the user chose in a dialog or named on the command line).
bool ReplaceNativeFileContents(const std::string& native, const std::string& bytes);

// The whole of a regular file at a native path, for files that come from elsewhere: anything
// else (a folder, a pipe, a device) is refused without waiting on it, and so is a file over
// `limit` bytes. Raises EFOpenError "Cannot open file "%s". %s", or EReadError.
std::string ReadRegularFile(const std::string& native, size_t limit);

// Flushes a native folder's entries (a rename or a new file in it) to the disk. False only
// when the folder opened and its sync failed: a folder that cannot be opened for reading, or
// a file system that cannot sync folders, leaves nothing more to do.
bool SyncFolder(const std::string& native);

// A name for a temporary file beside a native target, of this process and not yet taken:
// "." + name + "." + pid + "." + random tag + ".tmp" (hidden, and known as ours).
std::string TemporaryNameFor(const std::string& nativeTarget);
// Removes the temporary files of such names (for `name`, or for any name when empty) from a
// native folder ending in "/", and the copies earlier versions named name + ".kodarix-copy-"
// + pid: those of this process and of processes that are gone, never another user's file
// or a running writer's.
void RemoveLeftoverTemporaries(const std::string& nativeFolder, const std::string& name = {});

// The executable's file name (1251 bytes), the folder part dropped.
std::string ExecutableName();

// The application title: the executable's name cut at its first ".", every letter after
// the first lower-cased (TOOL.EXE gives Tool).
std::string ApplicationTitle();
std::string TitleFromExecutableName(const std::string& name);

}  // namespace kx
