#include "files.h"

#include "cp1251.h"
#include "errors.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

std::string& DataFolderStore() {
    static std::string folder;
    return folder;
}

bool Exists(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

// Finds a directory entry equal to name without regard to letter case; empty when none.
std::string MatchWithoutCase(const std::string& dir, const QString& name) {
    const QDir d(QString::fromUtf8(dir.empty() ? "." : dir));
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e.toUtf8().toStdString();
    return {};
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
    return MatchWithoutCase(folder, QString::fromUtf8(name));
}

const std::string& DataFolder() {
    std::string& folder = DataFolderStore();
    if (folder.empty()) folder = ExecutableFolder();
    return folder;
}

void SetDataFolder(const std::string& nativeFolder) {
    std::string f = nativeFolder;
    if (f.empty() || f.back() != '/') f += '/';
    DataFolderStore() = f;
}

std::string NativePath(const std::string& described) {
    std::string prefix;
    std::string rest = described;
    const std::string& data = DataFolder();
    if (described.compare(0, data.size(), data) == 0) {
        prefix = data;
        rest = described.substr(data.size());
    }
    for (char& c : rest)
        if (c == '\\') c = '/';
    const std::string converted = ToUnicode(rest).toUtf8().toStdString();
    std::string exact = prefix + converted;
    if (Exists(exact)) return exact;

    // Walk the components, taking a case-insensitive match where the exact name is missing.
    std::string path = prefix;
    if (prefix.empty() && !converted.empty() && converted[0] == '/') path = "/";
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
                const std::string match = MatchWithoutCase(path, QString::fromUtf8(comp));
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

QString ScreenText(std::string_view bytes) {
    const std::string& data = DataFolder();
    QString out;
    size_t pos = 0;
    while (pos <= bytes.size()) {
        const size_t hit = data.empty() ? std::string_view::npos : bytes.find(data, pos);
        if (hit == std::string_view::npos) {
            out += ToUnicode(bytes.substr(pos));
            break;
        }
        out += ToUnicode(bytes.substr(pos, hit - pos));
        out += QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size()));
        pos = hit + data.size();
    }
    return out;
}

bool FileExists(const std::string& described) {
    struct stat st;
    return ::stat(NativePath(described).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string SystemErrorText(int err) {
    std::string text = FromUnicode(QString::fromLocal8Bit(std::strerror(err)));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string ReadWholeFile(const std::string& described) {
    const std::string native = NativePath(described);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(Format("Cannot open file \"%s\". %s", described, SystemErrorText(errno)));
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EFOpenError(
            Format("Cannot open file \"%s\". %s", described, SystemErrorText(EISDIR)));
    }
    // Read straight into the string, in the size the file has now; it grows if the file
    // does while being read.
    std::string data;
    size_t done = 0;
    data.resize(known && st.st_size > 0 ? static_cast<size_t>(st.st_size) : size_t(1) << 16);
    char probe[4096];  // once the expected size is in: is there more?
    for (;;) {
        const bool full = done == data.size();
        const ssize_t n = full ? ::read(fd, probe, sizeof probe)
                               : ::read(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ThrowReadError();
        }
        if (n == 0) break;
        if (full) data.replace(done, std::string::npos, probe, static_cast<size_t>(n));
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

bool ReplaceFileContents(const std::string& described, const std::string& bytes) {
    const std::string target = NativePath(described);
    const std::string temp = target + ".kodarix-tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = err;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Keep the permissions of the file being replaced.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    return true;
}

std::string ExecutableName() {
    const std::string exe = ExecutablePath();
    const size_t cut = exe.find_last_of('/');
    return FromUnicode(QString::fromUtf8(cut == std::string::npos ? exe : exe.substr(cut + 1)));
}

std::string TitleFromExecutableName(const std::string& name) {
    std::string title = name.substr(0, name.find('.'));
    if (title.size() > 1) title = title.substr(0, 1) + LowerCase(title.substr(1));
    return title;
}

std::string ApplicationTitle() { return TitleFromExecutableName(ExecutableName()); }

}  // namespace kx
