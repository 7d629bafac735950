// The choice of the data folder: portable folder, per-user folder filled from the installed
// data, or a folder named on the command line.
#include "child_process.h"
#include "platform/data_folder.h"
#include "recording.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::ChildEnd;
using test::FindUnprivileged;
using test::RunInChild;
using test::TempDir;
using test::Unprivileged;

std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below a folder with its bytes, by path relative to the folder.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), folder).string();
        files[rel] = ReadNative(e.path().string());
    }
    return files;
}

// An installed program: the executable's folder, the data beside it under share/kodarix,
// and a home folder.
class DataFolderChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_.Write("usr/bin/Kodarix", "program");
        root_.Write("usr/share/kodarix/config.ini", "[General]\nDefaultBase=Base1\n");
        root_.Write("usr/share/kodarix/Base1/Base.csv", "code;type\n1A;BC846A\n");
        root_.Write("usr/share/kodarix/Base1/Packages/SOT-23.gif", "GIF89a");
        root_.Write("usr/share/kodarix/\xd0\xa0\xd0\xb5\xd0\xb7/Base.csv", "R");  // "Рез"
        root_.Write("usr/share/kodarix/PDF/BC846A.pdf", "%PDF");
        places_.executableFolder = root_.path() + "usr/bin/";
        places_.executableName = "Kodarix";
        places_.installedData = root_.path() + "usr/share/kodarix/";
        places_.userFolder = root_.path() + "home/u/.local/share/kodarix/";
    }
    std::string Installed() const { return places_.installedData; }
    std::string User() const { return places_.userFolder; }

    TempDir root_;
    DataFolderPlaces places_;
};

TEST_F(DataFolderChoiceTest, PortableFolderWhenItHoldsAConfigInAnyLetterCase) {
    for (const char* name : {"config.ini", "CONFIG.INI", "Config.Ini"}) {
        TempDir portable;
        portable.Write("Kodarix", "program");
        portable.Write(name, "[General]\n");
        places_.executableFolder = portable.path();
        const DataFolderChoice choice = ChooseDataFolder(std::nullopt, places_);
        EXPECT_EQ(choice.folder, portable.path()) << name;
        EXPECT_EQ(choice.problem, "") << name;
        EXPECT_FALSE(fs::exists(User())) << name << ": the per-user folder is not made";
    }
    // A folder called config.ini is no settings file.
    TempDir odd;
    fs::create_directories(odd.path() + "config.ini");
    places_.executableFolder = odd.path();
    EXPECT_EQ(ChooseDataFolder(std::nullopt, places_).folder, User());
}

TEST_F(DataFolderChoiceTest, InstalledProgramGetsAFilledPerUserFolder) {
    const DataFolderChoice choice = ChooseDataFolder(std::nullopt, places_);
    EXPECT_EQ(choice.folder, User());
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(Files(User()), Files(Installed()));
    // New folders up to the data folder are the user's alone.
    EXPECT_EQ(fs::status(User()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(root_.path() + "home/u/.local").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(DataFolderChoiceTest, CopiesAreWritableThoughTheInstalledFilesAreNot) {
    // Picking a base rewrites config.ini: a copy that kept the installed read-only mode
    // would fail with "Unable to write to".
    chmod((Installed() + "config.ini").c_str(), 0444);
    const mode_t old = umask(022);
    ChooseDataFolder(std::nullopt, places_);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((User() + "config.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat((User() + "Base1/Base.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(DataFolderChoiceTest, NeverReplacesTheUsersFilesAndFillsOnlyWhileConfigIsMissing) {
    // The user put a base of their own in before the first start, named in another case.
    root_.Write("home/u/.local/share/kodarix/base1/BASE.CSV", "mine");
    root_.Write("home/u/.local/share/kodarix/PDF", "a file where a folder is installed");
    ChooseDataFolder(std::nullopt, places_);
    std::map<std::string, std::string> want = Files(Installed());
    want.erase("Base1/Base.csv");
    want.erase("Base1/Packages/SOT-23.gif");
    want.erase("PDF/BC846A.pdf");
    want["base1/BASE.CSV"] = "mine";
    want["base1/Packages/SOT-23.gif"] = "GIF89a";
    want["PDF"] = "a file where a folder is installed";
    EXPECT_EQ(Files(User()), want);

    // Once config.ini is there, a base the user removed stays removed.
    fs::remove_all(User() + "base1");
    ChooseDataFolder(std::nullopt, places_);
    EXPECT_FALSE(fs::exists(User() + "base1"));
    EXPECT_FALSE(fs::exists(User() + "Base1"));

    // A copy cut short (no config.ini yet) is completed on the next start, and the
    // config.ini the user has since written is kept.
    fs::remove(User() + "config.ini");
    ChooseDataFolder(std::nullopt, places_);
    EXPECT_EQ(ReadNative(User() + "Base1/Base.csv"), "code;type\n1A;BC846A\n");
    root_.Write("home/u/.local/share/kodarix/config.ini", "[General]\nDefaultBase=Zener\n");
    fs::remove(User() + "Base1/Base.csv");
    ChooseDataFolder(std::nullopt, places_);
    EXPECT_EQ(ReadNative(User() + "config.ini"), "[General]\nDefaultBase=Zener\n");
    EXPECT_FALSE(fs::exists(User() + "Base1/Base.csv"));
    // No temporary copies are left behind.
    for (const auto& e : fs::recursive_directory_iterator(User()))
        EXPECT_EQ(e.path().string().find(".kodarix-copy"), std::string::npos) << e.path();
}

// A first start killed in the middle of its copy leaves temporary files; the next start,
// which completes the copy, removes them (those of processes that are gone).
TEST_F(DataFolderChoiceTest, TheNextStartRemovesWhatAKilledCopyLeft) {
    const std::string gone = "999999999";  // beyond any pid the system gives
    const std::string leftovers[] = {
        "Base1/.Base.csv." + gone + ".0123456789abcdef.tmp",
        ".config.ini." + gone + ".0123456789abcdef.tmp",
        "Base1/Base.csv.kodarix-copy-" + gone,  // as earlier versions named their copies
    };
    for (const std::string& l : leftovers) {
        fs::create_directories(fs::path(User() + l).parent_path());
        std::ofstream(User() + l) << "half";
    }
    std::ofstream(User() + "Base1/.notes.txt") << "the user's own";
    ChooseDataFolder(std::nullopt, places_);
    for (const std::string& l : leftovers) EXPECT_FALSE(fs::exists(User() + l)) << l;
    EXPECT_TRUE(fs::exists(User() + "Base1/.notes.txt"));
    EXPECT_EQ(Files(User()).size(), Files(Installed()).size() + 1);
}

TEST_F(DataFolderChoiceTest, WithoutInstalledDataTheUserFolderIsMadeEmpty) {
    places_.installedData = root_.path() + "nowhere/";
    const DataFolderChoice choice = ChooseDataFolder(std::nullopt, places_);
    EXPECT_EQ(choice.problem, "");
    EXPECT_TRUE(fs::is_directory(User()));
    EXPECT_TRUE(Files(User()).empty());  // the program writes its default config.ini itself
}

TEST_F(DataFolderChoiceTest, AFolderThatCannotBeMadeIsReported) {
    root_.Write("home/u/.local", "a file, not a folder");
    const DataFolderChoice choice = ChooseDataFolder(std::nullopt, places_);
    EXPECT_EQ(choice.folder, User());
    EXPECT_EQ(choice.problem,
              "Cannot create folder \"" + root_.path() + "home/u/.local\". Not a directory");
}

TEST_F(DataFolderChoiceTest, DataOptionNamesTheFolderAsItIs) {
    const std::string cwd = fs::current_path().string();
    fs::current_path(root_.path());
    struct Case {
        std::string option, want;
    };
    const Case cases[] = {
        {root_.path() + "elsewhere", root_.path() + "elsewhere/"},
        {root_.path() + "elsewhere/", root_.path() + "elsewhere/"},
        {"mydata", root_.path() + "mydata/"},
        {"./a/../mydata", root_.path() + "mydata/"},
    };
    for (const Case& c : cases) {
        const DataFolderChoice choice = ChooseDataFolder(c.option, places_);
        EXPECT_EQ(choice.folder, c.want) << "--data " << c.option;
        EXPECT_EQ(choice.problem, "");
    }
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(User()));
    EXPECT_FALSE(fs::exists(root_.path() + "mydata"));  // named, not made
}

TEST(UserDataFolder, FollowsXdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/kodarix/"},
        {"/x/data/", "/home/u", "/x/data/kodarix/"},
        {nullptr, "/home/u", "/home/u/.local/share/kodarix/"},
        {"", "/home/u/", "/home/u/.local/share/kodarix/"},
        {"relative/data", "/home/u", "/home/u/.local/share/kodarix/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserDataFolder(c.xdg, c.home), c.want)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << c.home;
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(UserDataFolder(nullptr, nullptr),
              std::string(pw->pw_dir) + (std::string(pw->pw_dir).ends_with('/') ? "" : "/") +
                  ".local/share/kodarix/");
}

// Write and read permissions mean nothing to root, so these choices run in a child that has
// dropped to an unprivileged user (nobody) and sends back what it chose.
class DataFolderUnprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        KX_SKIP_FORK_UNDER_THREAD_SANITIZER();
        fs::create_directories(root_.path() + "home");
        chmod(root_.path().c_str(), 0755);
        ASSERT_EQ(chown((root_.path() + "home").c_str(), uid_, gid_), 0);
        places_.executableFolder = root_.path() + "opt/kodarix/";
        places_.executableName = "Kodarix";
        places_.installedData = root_.path() + "usr/share/kodarix/";
        places_.userFolder = root_.path() + "home/.local/share/kodarix/";
    }

    DataFolderChoice ChooseAsUser() const {
        int fds[2];
        if (pipe(fds) != 0) return {};
        const ChildEnd end = RunInChild(
            [&] {
                const DataFolderChoice c = ChooseDataFolder(std::nullopt, places_);
                const std::string reply = c.folder + '\n' + (c.incomplete ? "1" : "0") + c.problem;
                EXPECT_EQ(write(fds[1], reply.data(), reply.size()), ssize_t(reply.size()));
            },
            true);
        close(fds[1]);
        std::string reply;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
        close(fds[0]);
        EXPECT_EQ(end, ChildEnd::Passed) << "the child's report is above";
        const size_t nl = reply.find('\n');
        if (nl == std::string::npos) return {};
        if (nl + 1 >= reply.size()) return {};
        return {reply.substr(0, nl), reply.substr(nl + 2), reply[nl + 1] == '1'};
    }

    static Unprivileged User() {
        Unprivileged user{geteuid(), getegid()};
        if (geteuid() == 0) FindUnprivileged(user);
        return user;
    }
    const uid_t uid_ = User().uid;
    const gid_t gid_ = User().gid;
    TempDir root_;
    DataFolderPlaces places_;
};

// A portable folder that its user cannot write (a system-wide copy) is not the data folder:
// the user's own folder is, filled from it.
TEST_F(DataFolderUnprivileged, ReadOnlyPortableFolderIsCopiedToTheUsersFolder) {
    root_.Write("opt/kodarix/config.ini", "[General]\nDefaultBase=Zener\n");
    root_.Write("opt/kodarix/Zener/Base.csv", "code;type\n");
    root_.Write("opt/kodarix/Kodarix", "the program");
    root_.Write(std::string("opt/kodarix/") + kWindowLibraryFile, "the program's window");
    chmod((root_.path() + "opt/kodarix").c_str(), 0555);
    const DataFolderChoice choice = ChooseAsUser();
    chmod((root_.path() + "opt/kodarix").c_str(), 0755);
    EXPECT_EQ(choice.folder, places_.userFolder);
    EXPECT_EQ(choice.problem, "");
    std::map<std::string, std::string> data = Files(places_.executableFolder);
    data.erase("Kodarix");  // the data is copied, not the program
    data.erase(kWindowLibraryFile);
    EXPECT_EQ(Files(places_.userFolder), data);
    struct stat st {};
    ASSERT_EQ(stat((places_.userFolder + "config.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_);
}

// A copy that fails is reported, and config.ini stays out so that the next start tries again.
TEST_F(DataFolderUnprivileged, AFailedCopyIsReportedAndRetriedOnTheNextStart) {
    root_.Write("usr/share/kodarix/config.ini", "[General]\n");
    root_.Write("usr/share/kodarix/Base1/Base.csv", "code;type\n");
    root_.Write("usr/share/kodarix/Zener/Base.csv", "code;type\n");
    const std::string unreadable = places_.installedData + "Base1/Base.csv";
    chmod(unreadable.c_str(), 0);
    DataFolderChoice choice = ChooseAsUser();
    EXPECT_EQ(choice.folder, places_.userFolder);
    EXPECT_EQ(choice.problem, "Cannot open file \"" + unreadable +
                                  "\". Permission denied. The rest of the data was copied; the "
                                  "copy is tried again at the next start");
    EXPECT_TRUE(choice.incomplete);
    EXPECT_FALSE(fs::exists(places_.userFolder + "config.ini"));
    // One unreadable file costs that file alone.
    EXPECT_EQ(ReadNative(places_.userFolder + "Zener/Base.csv"), "code;type\n");

    chmod(unreadable.c_str(), 0644);
    choice = ChooseAsUser();
    EXPECT_EQ(choice.problem, "");
    EXPECT_FALSE(choice.incomplete);
    EXPECT_EQ(Files(places_.userFolder), Files(places_.installedData));
}

}  // namespace
}  // namespace kx
