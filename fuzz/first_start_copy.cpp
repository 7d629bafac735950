// The first start's decisions over arbitrary folder trees: which folder becomes the data
// folder, what is copied into the per-user folder, and when config.ini joins it. The input
// describes entries of the installed data and of the user's folder; the target builds both
// in a temporary folder, chooses, and checks what must always hold:
//   - config.ini appears in the user's folder only with everything else of the installed
//     data that is a regular file (found in any letter case), and a copy that falls short
//     says so (a problem and `incomplete`);
//   - every file the user had keeps its bytes, every copy equals its source;
//   - no temporary file is left behind, and a second choice changes nothing further.
// Entries: a byte of kind and side, a byte of name length (long names are allowed: a
// temporary name must fit beside them), the name's letters from a small alphabet with case
// variants and "/" for folders, then a byte of content.
#include "platform/data_folder.h"
#include "temp_dir.h"

#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[fs::relative(it->path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The path in the user's folder where the program finds `rel` (each part in any case).
std::string FoundWithoutCase(const std::string& folder, const std::string& rel) {
    std::string at = folder, out;
    size_t pos = 0;
    while (pos <= rel.size()) {
        size_t end = rel.find('/', pos);
        if (end == std::string::npos) end = rel.size();
        const std::string part = rel.substr(pos, end - pos);
        std::string found;
        std::error_code ec;
        for (fs::directory_iterator it(at, ec), e; !ec && it != e; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == part) {
                found = name;
                break;
            }
            if (found.empty() &&
                QString::fromUtf8(name).compare(QString::fromUtf8(part), Qt::CaseInsensitive) == 0)
                found = name;
        }
        if (found.empty()) return {};
        out += (out.empty() ? "" : "/") + found;
        at += found + "/";
        pos = end + 1;
    }
    return out;
}

bool IsTemporary(const std::string& rel) {
    const std::string name = fs::path(rel).filename().string();
    return name.find(".kodarix-copy-") != std::string::npos ||
           (name.size() > 4 && name[0] == '.' && name.ends_with(".tmp"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kLetters[] = "aAbBcC.ic/n";
    kx::test::TempDir root;
    const std::string installed = root.path() + "share/kodarix/";
    const std::string user = root.path() + "home/kodarix/";
    fs::create_directories(installed);
    size_t i = 0;
    int entries = 0;
    while (i + 3 <= size && entries++ < 24) {
        const uint8_t kind = data[i++];
        const size_t length = std::min<size_t>(data[i++], 300);
        std::string name;
        for (size_t k = 0; k < length && i < size; ++k, ++i)
            name += kLetters[data[i] % (sizeof kLetters - 1)];
        const char content = i < size ? static_cast<char>(data[i++]) : 'x';
        while (name.find("//") != std::string::npos) name.erase(name.find("//"), 1);
        while (!name.empty() && name.front() == '/') name.erase(0, 1);
        while (!name.empty() && name.back() == '/') name.pop_back();
        if (name.empty() || name.find("..") != std::string::npos) continue;
        if (kind & 0x10) name = (kind & 0x20) ? "CONFIG.INI" : "config.ini";
        const std::string base = (kind & 1) ? user : installed;
        const std::string path = base + name;
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (ec) continue;
        switch ((kind >> 1) & 3) {
            case 0:
            case 1: {
                std::ofstream(path, std::ios::binary) << std::string(1 + (kind >> 6), content);
                break;
            }
            case 2: fs::create_directories(path, ec); break;
            case 3: ::mkfifo(path.c_str(), 0600); break;  // never copied, never waited on
        }
    }
    const bool userHadConfig = fs::exists(user + "config.ini") || fs::exists(user + "CONFIG.INI");
    const std::map<std::string, std::string> before = Files(user);

    kx::DataFolderPlaces places;
    places.executableFolder = root.path() + "bin/";
    places.executableName = "Kodarix";
    places.installedData = installed;
    places.userFolder = user;
    fs::create_directories(places.executableFolder);
    const kx::DataFolderChoice choice = kx::ChooseDataFolder(std::nullopt, places);
    if (choice.folder != user) std::abort();
    if (choice.incomplete != !choice.problem.empty()) std::abort();

    const std::map<std::string, std::string> after = Files(user);
    const std::map<std::string, std::string> source = Files(installed);
    for (const auto& [rel, bytes] : before) {
        const auto it = after.find(rel);
        if (it == after.end() || it->second != bytes) std::abort();  // the user's file changed
    }
    for (const auto& [rel, bytes] : after) {
        if (IsTemporary(rel)) std::abort();  // left behind
        if (before.count(rel)) continue;
        // A copy may go into a folder of the same name in another letter case (the user's,
        // or one made for another installed folder of that name).
        bool copied = false;
        for (const auto& [from, sourceBytes] : source)
            copied = copied || (sourceBytes == bytes &&
                                QString::fromUtf8(from).compare(QString::fromUtf8(rel),
                                                                Qt::CaseInsensitive) == 0);
        if (!copied) std::abort();  // not a true copy
    }
    const bool hasConfig = !FoundWithoutCase(user, "config.ini").empty();
    if (!userHadConfig && hasConfig) {
        // Joined now: then everything else came along.
        if (choice.incomplete) std::abort();
        for (const auto& [rel, bytes] : source)
            if (FoundWithoutCase(user, rel).empty()) {
                // Only where an entry that is not a folder stands in its way: the user's
                // own, or the copy of an installed file whose name differs in case only.
                bool blocked = false;
                std::string prefix;
                for (size_t p = 0; p <= rel.size(); p = rel.find('/', p) + 1) {
                    const size_t e = std::min(rel.find('/', p), rel.size());
                    prefix = rel.substr(0, e);
                    const std::string there = FoundWithoutCase(user, prefix);
                    if (!there.empty() && e != rel.size() && !fs::is_directory(user + there))
                        blocked = true;
                    if (e == rel.size()) break;
                }
                if (!blocked) std::abort();
            }
    }
    // Choosing again finds nothing more to do unless the first copy fell short.
    if (!choice.incomplete) {
        const kx::DataFolderChoice again = kx::ChooseDataFolder(std::nullopt, places);
        if (!again.problem.empty() || Files(user) != after) std::abort();
    }
    return 0;
}
