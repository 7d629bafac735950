// Every base of the data folder, read once: a base file is loaded in the background when it
// is first asked for, kept while its size and time are unchanged, and searched through its
// index. The matches across bases are in lookup/matching.h.
#pragma once
#include "lookup/base_index.h"
#include "platform/files.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kx {

// One base file as the library holds it.
class LoadedBase {
public:
    enum class State { Loading, Ready, Failed };
    State GetState() const;
    std::shared_ptr<const IndexedBase> Base() const;  // set once Ready
    // 1251 text once Failed; for a Ready base, empty or a note on what its table left out.
    std::string Error() const;
    FileStamp Stamp() const;  // of the file the table was read from once Ready
    ~LoadedBase();

private:
    friend class BaseLibrary;
    LoadedBase(std::string path, FileStamp stamp);
    void Load();  // on its own thread

    std::string path_;
    FileStamp stamp_;
    mutable std::mutex mutex_;
    State state_ = State::Loading;
    std::shared_ptr<const IndexedBase> base_;
    std::string error_;
    std::thread loader_;
};

class BaseLibrary {
public:
    // The base file at the described path: the one held while its file is unchanged,
    // otherwise a new load started in the background. A missing file fails at once.
    std::shared_ptr<LoadedBase> Request(const std::string& described);
    // The base held for that path, ready and its file unchanged; null otherwise. Nothing is
    // read or started.
    std::shared_ptr<const IndexedBase> Held(const std::string& described);
    // A table loaded by someone else (the main window) joins the library, with its index,
    // under the stamp its file had when it was read.
    std::shared_ptr<const IndexedBase> Adopt(const std::string& described, LoadedTable loaded);

private:
    std::mutex mutex_;
    // By native path: the same file named in another letter case is one base.
    std::map<std::string, std::shared_ptr<LoadedBase>> bases_;
};

BaseLibrary& Library();  // the process's one library

// What a base whose file is missing says (1251 text), in the language spoken.
std::string NoBaseFileText(const std::string& described);

}  // namespace kx
