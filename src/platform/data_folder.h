// Which folder the program keeps its data in. A portable folder (the executable beside its
// config.ini, writable) is used as it is. An installed program cannot write beside itself,
// so each user gets a folder of their own, filled once from the installed data.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kx {

// The library of the program's window, beside the executable in a build or portable folder:
// part of the program, not of its data.
inline constexpr const char* kWindowLibraryFile = "libkodarix_window.so";

// The places the choice looks at. Every folder is native (UTF-8) and ends in "/".
struct DataFolderPlaces {
    std::string executableFolder;
    std::string executableName;  // the program file in it (native)
    std::string installedData;   // the data installed with the program; may not exist
    std::string userFolder;      // the per-user data folder
};

// The places of this process: the executable's folder, the installed data at its path
// relative to the executable (../share/kodarix for a /usr or /usr/local install), and the
// per-user folder from the environment.
DataFolderPlaces ProcessDataFolderPlaces();

// $XDG_DATA_HOME/kodarix/ when XDG_DATA_HOME is an absolute path (the XDG rule: any other
// value is ignored), else <home>/.local/share/kodarix/. A null or empty home is taken from
// the password database.
std::string UserDataFolder(const char* xdgDataHome, const char* home);

struct DataFolderChoice {
    std::string folder;   // native, ending in "/"
    std::string problem;  // empty, or why the per-user folder is incomplete (1251 text)
    // The copy of the installed data failed: the folder has no config.ini yet, and none may
    // be made until a later start completes the copy.
    bool incomplete = false;
};

// The rule, in order:
// 1. `--data DIR` given: that folder (made absolute against the working folder), as it is.
// 2. The executable's folder holds a config.ini (any letter case) and is writable by us.
// 3. The per-user folder. While it has no config.ini it is created and filled with the
//    installed data (the executable's own folder when that holds a config.ini, else
//    places.installedData); files it already has are never replaced.
DataFolderChoice ChooseDataFolder(const std::optional<std::string>& dataOption,
                                  const DataFolderPlaces& places);

// Chooses for this process and sets the data folder. Returns the problem text (empty when
// none) for the caller to report.
std::string UseDataFolder(const std::optional<std::string>& dataOption = std::nullopt);
// Sets the data folder and its completeness from a choice (UseDataFolder's second half).
void ApplyDataFolderChoice(const DataFolderChoice& choice);
// True when the choice applied left the per-user folder incomplete: writing a config.ini there
// would end the copy for good, so the settings make none in this run.
bool DataFolderIncomplete();

// Copies every file of `from` that `to` lacks into `to`, folders included. A name already in
// `to` in any letter case counts as present (the program finds it so) and is kept as it is.
// A file that cannot be copied is passed over and the rest copied; a top-level config.ini
// comes last and only when everything else is there, so that a copy cut short or failed is
// completed on the next start. Each file appears complete or not at all, and temporary
// files of killed runs are removed. Top-level entries named in `skip` are left out. On failure
// returns false and sets `problem` (the first reason, how many more, and that the copy is
// tried again).
bool FillMissingFiles(const std::string& from, const std::string& to,
                      const std::vector<std::string>& skip, std::string& problem);

}  // namespace kx
