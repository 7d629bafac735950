#include "data_folder.h"

#include "cp1251.h"
#include "errors.h"
#include "files.h"
#include "words.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#ifndef KODARIX_INSTALLED_DATA_RELATIVE
#define KODARIX_INSTALLED_DATA_RELATIVE "../share/kodarix"
#endif

namespace kx {

namespace {

namespace fs = std::filesystem;

const char kConfig[] = "config.ini";

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A native path in a message, which is 1251 text.
std::string Shown(const std::string& native) { return Utf8ToCp1251(native); }

std::string Problem(const char* pattern, const std::string& native, int err) {
    return Format(pattern, Shown(native), SystemErrorText(err));
}

bool IsFolder(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HoldsConfig(const std::string& folder) {
    const std::string name = FindEntryWithoutCase(folder, kConfig);
    struct stat st;
    return !name.empty() && ::stat((WithSlash(folder) + name).c_str(), &st) == 0 &&
           !S_ISDIR(st.st_mode);
}

bool Writable(const std::string& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Creates the folder and its missing parents; new folders are private to the user, as the
// XDG rules ask of data folders.
bool MakeFolders(const std::string& folder, std::string& problem) {
    std::string path;
    size_t pos = 0;
    while (pos < folder.size()) {
        size_t end = folder.find('/', pos);
        if (end == std::string::npos) end = folder.size();
        path = folder.substr(0, end);
        pos = end + 1;
        if (path.empty() || IsFolder(path)) continue;
        if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && IsFolder(path))) {
            // Something other than a folder has the name.
            const int err = errno == EEXIST ? ENOTDIR : errno;
            problem = Problem("Cannot create folder \"%s\". %s", path, err);
            return false;
        }
    }
    return true;
}

// Copies one file to a temporary name beside the target and links it into place, which
// fails rather than replace a file that appeared meanwhile. Mode 0666 less the umask, as
// any new file of the user.
bool CopyNewFile(const std::string& from, const std::string& to, std::string& problem) {
    // Without waiting, and only what is still a regular file once open.
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) {
        problem = Problem("Cannot open file \"%s\". %s", from, errno);
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = Format("Cannot open file \"%s\". Not a regular file", Shown(from));
        ::close(in);
        return false;
    }
    const std::string temp = TemporaryNameFor(to);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        problem = Problem("Cannot create file \"%s\". %s", temp, errno);
        ::close(in);
        return false;
    }
    char buf[1 << 16];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            problem = Problem("Cannot read file \"%s\". %s", from, err);
            break;
        }
        if (n == 0) break;
        if (!WriteAll(out, buf, static_cast<size_t>(n))) {
            err = errno;
            problem = Problem("Cannot write file \"%s\". %s", temp, err);
            break;
        }
    }
    ::close(in);
    if (err == 0 && (::fsync(out) != 0 || ::close(out) != 0)) {
        err = errno;
        problem = Problem("Cannot write file \"%s\". %s", temp, err);
    } else if (err != 0) {
        ::close(out);
    }
    if (err == 0 && ::link(temp.c_str(), to.c_str()) != 0 && errno != EEXIST) {
        err = errno;
        problem = Problem("Cannot create file \"%s\". %s", to, err);
    }
    ::unlink(temp.c_str());
    return err == 0;
}

// What a fill did not manage: how many files or folders failed, and the first reason.
struct Shortfall {
    int failed = 0;
    std::string first;
    void Add(std::string problem) {
        if (failed++ == 0) first = std::move(problem);
    }
};

// Copies what it can and goes on past a failure, so that one unreadable file costs that
// file alone; a top-level config.ini comes last and only after everything else is there.
void Fill(const std::string& from, const std::string& to, const std::vector<std::string>& skip,
          bool top, Shortfall& shortfall) {
    RemoveLeftoverTemporaries(to);  // of a first start that was killed
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) {
        shortfall.Add(Problem("Cannot read folder \"%s\". %s", from, ec.value()));
        return;
    }
    std::sort(names.begin(), names.end());
    auto isConfig = [](const std::string& n) { return SameNameWithoutCase(n, kConfig); };
    if (top) {
        // config.ini last: its absence marks a folder that still needs filling.
        std::stable_partition(names.begin(), names.end(),
                              [&](const std::string& n) { return !isConfig(n); });
    }
    for (const std::string& name : names) {
        if (top && std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        if (top && isConfig(name) && shortfall.failed > 0) break;  // tried again next time
        const std::string source = from + name;
        struct stat st;
        if (::stat(source.c_str(), &st) != 0) continue;  // a dangling link
        const std::string present = FindEntryWithoutCase(to, name);
        struct stat there;
        const bool exists = !present.empty() && ::lstat((to + present).c_str(), &there) == 0;
        const std::string target = to + (exists ? present : name);
        std::string problem;
        if (S_ISDIR(st.st_mode)) {
            if (exists && !S_ISDIR(there.st_mode)) continue;  // the user's file keeps the name
            if (!exists && ::mkdir(target.c_str(), 0777) != 0 && errno != EEXIST) {
                shortfall.Add(Problem("Cannot create folder \"%s\". %s", target, errno));
                continue;
            }
            Fill(source + "/", target + "/", skip, false, shortfall);
        } else if (S_ISREG(st.st_mode) && !exists) {
            if (!CopyNewFile(source, target, problem)) shortfall.Add(std::move(problem));
        }
    }
}

}  // namespace

std::string UserDataFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && xdgDataHome[0] == '/') return WithSlash(xdgDataHome) + "kodarix/";
    std::string h = home ? home : "";
    if (h.empty()) {
        const passwd* pw = ::getpwuid(::getuid());
        if (pw && pw->pw_dir) h = pw->pw_dir;
    }
    return WithSlash(h) + ".local/share/kodarix/";
}

DataFolderPlaces ProcessDataFolderPlaces() {
    DataFolderPlaces places;
    places.executableFolder = ExecutableFolder();
    places.executableName = fs::path(ExecutablePath()).filename().string();
    places.installedData =
        WithSlash(fs::path(places.executableFolder + KODARIX_INSTALLED_DATA_RELATIVE)
                      .lexically_normal()
                      .string());
    places.userFolder = UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    return places;
}

bool FillMissingFiles(const std::string& from, const std::string& to,
                      const std::vector<std::string>& skip, std::string& problem) {
    Shortfall shortfall;
    Fill(WithSlash(from), WithSlash(to), skip, true, shortfall);
    if (shortfall.failed == 0) return true;
    problem = shortfall.first;
    if (shortfall.failed > 1) problem += Format(" (and %d more)", shortfall.failed - 1LL);
    problem += ". The rest of the data was copied; the copy is tried again at the next start";
    return false;
}

DataFolderChoice ChooseDataFolder(const std::optional<std::string>& dataOption,
                                  const DataFolderPlaces& places) {
    DataFolderChoice choice;
    if (dataOption) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(*dataOption, ec);
        choice.folder = WithSlash(ec ? *dataOption : absolute.lexically_normal().string());
        return choice;
    }
    // Writable first: an installed program's folder (/usr/bin) is not, and looking for
    // config.ini there without regard to case would list it at every start.
    if (Writable(places.executableFolder) && HoldsConfig(places.executableFolder)) {
        choice.folder = WithSlash(places.executableFolder);
        return choice;
    }
    choice.folder = WithSlash(places.userFolder);
    if (!MakeFolders(choice.folder, choice.problem) || HoldsConfig(choice.folder)) return choice;
    const bool portable = HoldsConfig(places.executableFolder);  // first run only
    // From a portable folder the data is copied, not the program beside it.
    const std::string source = portable ? places.executableFolder : places.installedData;
    std::vector<std::string> skip;
    if (portable) skip = {places.executableName, kWindowLibraryFile};
    if (IsFolder(source) && !SameFolder(source, choice.folder))
        choice.incomplete = !FillMissingFiles(source, choice.folder, skip, choice.problem);
    return choice;
}

namespace {
bool& IncompleteStore() {
    static bool incomplete = false;
    return incomplete;
}
}  // namespace

bool DataFolderIncomplete() { return IncompleteStore(); }

void ApplyDataFolderChoice(const DataFolderChoice& choice) {
    SetDataFolder(choice.folder);
    IncompleteStore() = choice.incomplete;
}

std::string UseDataFolder(const std::optional<std::string>& dataOption) {
    const DataFolderChoice choice = ChooseDataFolder(dataOption, ProcessDataFolderPlaces());
    ApplyDataFolderChoice(choice);
    return choice.problem;
}

}  // namespace kx
