// The Debian package as a user gets it: built from this build tree, unpacked into a
// temporary root, and the unpacked program started headless as an unprivileged user with a
// fresh home folder.
#include "recording.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kx::test::TempDir;

struct Ran {
    int status = -1;  // exit status, or -1 when killed or not run
    std::string output;
};

struct RunOptions {
    const std::vector<std::string>* environment = nullptr;  // the test's own when null
    std::optional<uid_t> uid;                               // drop to this user (and group)
    std::string folder = "/";
    int timeoutSeconds = 300;
};

// Runs a program with standard output and error captured together.
Ran RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        if (options.uid &&
            (setgroups(0, nullptr) != 0 || setgid(*options.uid) != 0 || setuid(*options.uid) != 0))
            _exit(125);
        if (chdir(options.folder.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (options.environment) {
            std::vector<char*> env;
            for (const std::string& e : *options.environment)
                env.push_back(const_cast<char*>(e.c_str()));
            env.push_back(nullptr);
            execve(args[0], args.data(), env.data());
        } else {
            execvp(args[0], args.data());
        }
        _exit(127);
    }
    close(pipeFds[1]);
    Ran ran;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
        if (ready == 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (ready < 0) continue;
        char buf[4096];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        ran.output.append(buf, size_t(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed) ran.output += "\n(killed after " + std::to_string(options.timeoutSeconds) + " s)";
    ran.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a folder holds: each file's bytes, mode, owner and time, by relative path.
struct Entry {
    std::string bytes;
    mode_t mode = 0;
    uid_t uid = 0;
    int64_t mtime = 0;
    bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> Snapshot(const std::string& folder) {
    std::map<std::string, Entry> entries;
    if (!fs::is_directory(folder)) return entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        Entry& entry = entries[fs::relative(e.path(), folder).string()];
        entry.mode = st.st_mode;
        entry.uid = st.st_uid;
        entry.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) entry.bytes = ReadFile(e.path());
    }
    return entries;
}
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& [path, entry] : Snapshot(folder))
        if (S_ISREG(entry.mode)) files[path] = entry.bytes;
    return files;
}

std::string Found(const char* program) {
    const Ran ran = RunProgram({"/bin/sh", "-c", std::string("command -v ") + program});
    return ran.status == 0 ? ran.output.substr(0, ran.output.find('\n')) : std::string();
}

// The package is built once for all tests: it is the slow part.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
            if (Found(tool).empty()) {
                skip_ = std::string(tool) + " is missing (Debian packages dpkg, dpkg-dev)";
                return;
            }
        work_ = new TempDir;
        // The temporary root must be reachable by the unprivileged user.
        chmod(work_->path().c_str(), 0755);
        const Ran cpack =
            RunProgram({KODARIX_CPACK, "--config", KODARIX_BUILD_DIR "/CPackConfig.cmake", "-B",
                        work_->path() + "out"});
        for (const auto& e : fs::directory_iterator(work_->path() + "out"))
            if (e.path().extension() == ".deb") deb_ = e.path().string();
        if (cpack.status != 0 || deb_.empty()) {
            failure_ = "cpack failed:\n" + cpack.output;
            return;
        }
        root_ = work_->path() + "root/";
        const Ran unpack = RunProgram({"dpkg-deb", "-x", deb_, root_});
        if (unpack.status != 0) failure_ = "dpkg-deb -x failed:\n" + unpack.output;
    }
    static void TearDownTestSuite() {
        delete work_;
        work_ = nullptr;
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_EQ(failure_, "");
    }
    static std::string Field(const std::string& name) {
        const Ran ran = RunProgram({"dpkg-deb", "-f", deb_, name});
        return ran.output.substr(0, ran.output.find_last_not_of('\n') + 1);
    }

    static inline TempDir* work_ = nullptr;
    static inline std::string skip_, failure_, deb_, root_;
};

TEST_F(Package, HoldsTheProgramItsDataAndItsDesktopFiles) {
    EXPECT_EQ(Field("Package"), "kodarix");
    EXPECT_EQ(Field("Version"), KODARIX_VERSION_TEXT);
    EXPECT_EQ(fs::path(deb_).filename().string(),
              "kodarix_" KODARIX_VERSION_TEXT "_" + Field("Architecture") + ".deb");
    // Shared-library dependencies are computed from the binary, with versions.
    const std::string depends = Field("Depends");
    for (const char* lib :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libjpeg62-turbo", "libc6"})
        EXPECT_TRUE(std::regex_search(depends, std::regex(std::string("(^|, )") + lib + " \\(>= ")))
            << lib << " in Depends: " << depends;
    // The photo reader's library, loaded only when a photo is read, and its model, which is
    // data: no computed dependency brings them.
    for (const char* needed : {"libtesseract5", "tesseract-ocr-eng"})
        EXPECT_TRUE(
            std::regex_search(depends, std::regex(std::string("(^|, )") + needed + "(,|$)")))
            << needed << " in Depends: " << depends;

    struct stat st {};
    ASSERT_EQ(stat((root_ + "usr/bin/Kodarix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadFile(root_ + "usr/bin/Kodarix").substr(0, 4),
              "\x7f"
              "ELF");

    // The data is the sample folder exactly, read-only to users.
    std::map<std::string, std::string> sample = Contents(KODARIX_SAMPLE_DATA);
    sample.erase("CMakeLists.txt");
    sample.erase("place_sample.cmake");
    EXPECT_EQ(Contents(root_ + "usr/share/kodarix"), sample);
    for (const auto& [path, entry] : Snapshot(root_ + "usr/share/kodarix"))
        EXPECT_EQ(entry.mode & 07777, S_ISDIR(entry.mode) ? 0755u : 0644u) << path;

    const std::vector<std::string> want = {
        "usr/share/applications/kodarix.desktop",
        "usr/share/icons/hicolor/16x16/apps/kodarix.png",
        "usr/share/icons/hicolor/32x32/apps/kodarix.png",
        "usr/share/icons/hicolor/48x48/apps/kodarix.png",
        "usr/share/icons/hicolor/128x128/apps/kodarix.png",
        "usr/share/metainfo/io.github.kodarix.Kodarix.metainfo.xml",
        "usr/share/man/man1/Kodarix.1.gz",
        "usr/share/doc/kodarix/copyright",
        "usr/share/doc/kodarix/changelog.gz",
        // The window and the photo reader, loaded by the program when it needs them.
        "usr/lib/kodarix/libkodarix_window.so",
    };
    for (const std::string& path : want) EXPECT_TRUE(fs::is_regular_file(root_ + path)) << path;
    // Nothing else: no test programs, no left-overs of a portable layout.
    for (const auto& [path, entry] : Snapshot(root_)) {
        if (!S_ISREG(entry.mode) || path == "usr/bin/Kodarix" ||
            path.rfind("usr/share/kodarix/", 0) == 0)
            continue;
        EXPECT_NE(std::find(want.begin(), want.end(), path), want.end()) << "unexpected " << path;
    }

    // The manual page is the one for this version; the metainfo names this release.
    const Ran man =
        RunProgram({"/bin/sh", "-c", "gzip -dc '" + root_ + "usr/share/man/man1/Kodarix.1.gz'"});
    EXPECT_NE(man.output.find("\"Kodarix " KODARIX_VERSION_TEXT "\""), std::string::npos);
    EXPECT_NE(ReadFile(root_ + "usr/share/metainfo/io.github.kodarix.Kodarix.metainfo.xml")
                  .find("<release version=\"" KODARIX_VERSION_TEXT "\""),
              std::string::npos)
        << "the metainfo's newest release is not the project's version";
}

TEST_F(Package, UnpackedProgramGivesAUserAFolderOfTheirOwn) {
    const uid_t uid = geteuid() == 0 ? 65534 : geteuid();  // nobody, when we are root
    const std::string home = work_->path() + "home/";
    fs::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), uid, geteuid() == 0 ? 65534 : getegid()), 0);
    // The driver is preloaded from a place the user can read.
    const std::string driver = work_->path() + "drive_window.so";
    fs::copy_file(KODARIX_DRIVER, driver, fs::copy_options::overwrite_existing);
    chmod(driver.c_str(), 0644);

    const std::string installed = root_ + "usr/share/kodarix/";
    const std::map<std::string, Entry> before = Snapshot(installed);
    ASSERT_FALSE(before.empty());
    auto start = [&](const std::string& drive) {
        // A sanitizer build wants its runtime first; the preloaded driver comes before it.
        const std::vector<std::string> env = {"HOME=" + home,
                                              "PATH=/usr/bin:/bin",
                                              "LANG=C.UTF-8",
                                              "QT_QPA_PLATFORM=offscreen",
                                              "LD_PRELOAD=" + driver,
                                              "KODARIX_DRIVE=" + drive,
                                              "ASAN_OPTIONS=verify_asan_link_order=0"};
        RunOptions options;
        options.environment = &env;
        if (geteuid() == 0) options.uid = uid;
        options.folder = home;
        options.timeoutSeconds = 120;
        return RunProgram({root_ + "usr/bin/Kodarix"}, options);
    };

    // First start: the per-user folder is made and filled; typing "z" picks the base Zener.
    const Ran first = start("type:z");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("base: Base1\nbase: Zener\n"), std::string::npos) << first.output;

    const std::string mine = home + ".local/share/kodarix/";
    std::map<std::string, std::string> want = Contents(installed);
    const std::string config = want["config.ini"];
    const size_t at = config.find("DefaultBase=Base1");
    ASSERT_NE(at, std::string::npos);
    want["config.ini"] = config.substr(0, at) + "DefaultBase=Zener" + config.substr(at + 17);
    EXPECT_EQ(Contents(mine), want) << "the user's folder holds the data with the pick saved";
    for (const auto& [path, entry] : Snapshot(mine)) EXPECT_EQ(entry.uid, uid) << path;

    // Second start: the pick is kept, nothing is copied over it.
    const Ran second = start("report");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("base: Zener\n"), std::string::npos) << second.output;
    EXPECT_EQ(Contents(mine), want);

    EXPECT_TRUE(Snapshot(installed) == before) << "the installed data was changed";
}

TEST_F(Package, LintianFindsNoErrors) {
    if (Found("lintian").empty()) GTEST_SKIP() << "lintian is missing (Debian package lintian)";
    const Ran lintian = RunProgram({"lintian", "--no-cfg", deb_});
    std::istringstream lines(lintian.output);
    std::string line, errors;
    while (std::getline(lines, line))
        if (line.rfind("E: ", 0) == 0) errors += line + "\n";
    EXPECT_EQ(errors, "") << lintian.output;
    std::printf("lintian:\n%s\n", lintian.output.c_str());
}

}  // namespace
