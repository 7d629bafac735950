#include "lookup/base_library.h"

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/words.h"

namespace kx {

LoadedBase::LoadedBase(std::string path, FileStamp stamp) : path_(std::move(path)), stamp_(stamp) {}

LoadedBase::~LoadedBase() {
    if (loader_.joinable()) loader_.join();
}

LoadedBase::State LoadedBase::GetState() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

std::shared_ptr<const IndexedBase> LoadedBase::Base() const {
    const std::lock_guard lock(mutex_);
    return base_;
}

FileStamp LoadedBase::Stamp() const {
    const std::lock_guard lock(mutex_);
    return stamp_;
}

std::string LoadedBase::Error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

void LoadedBase::Load() {
    std::shared_ptr<const IndexedBase> base;
    std::string error;
    FileStamp stamp;
    try {
        LoadedTable loaded = LoadBaseFile(path_);
        stamp = std::move(loaded.stamp);
        auto indexed = std::make_shared<const IndexedBase>(std::move(loaded.table));
        // A base is ready when it is searched by its index.
        if (!indexed->WaitIndex()) throw EOutOfMemory("Out of memory");
        indexed->Codes(0);  // and by its distinct codes, which the matches use
        error = indexed->Table().CutShortNote();  // a ready base may still have a word to say
        base = std::move(indexed);
    } catch (...) {
        error = ErrorText(std::current_exception());
    }
    const std::lock_guard lock(mutex_);
    if (base) stamp_ = std::move(stamp);  // what was read, not what was asked for
    base_ = std::move(base);
    error_ = std::move(error);
    state_ = base_ ? State::Ready : State::Failed;
}

std::string NoBaseFileText(const std::string& described) {
    return Utf8ToCp1251(Words::translate("kx::BaseLibrary", "нет файла ")) + described;
}

std::shared_ptr<LoadedBase> BaseLibrary::Request(const std::string& described) {
    FileStamp stamp;
    const bool exists = StampOf(described, stamp);
    const std::lock_guard lock(mutex_);
    std::shared_ptr<LoadedBase>& held = bases_[NativePath(described)];
    if (held && exists && held->Stamp() == stamp) return held;  // failed ones too, until changed
    held.reset(new LoadedBase(described, stamp));
    if (!exists) {
        held->state_ = LoadedBase::State::Failed;
        held->error_ = NoBaseFileText(described);
        return held;
    }
    LoadedBase* loading = held.get();
    held->loader_ = std::thread([loading] { loading->Load(); });
    return held;
}

std::shared_ptr<const IndexedBase> BaseLibrary::Held(const std::string& described) {
    FileStamp stamp;
    if (!StampOf(described, stamp)) return nullptr;
    const std::lock_guard lock(mutex_);
    const auto it = bases_.find(NativePath(described));
    if (it == bases_.end() || !it->second || !(it->second->Stamp() == stamp)) return nullptr;
    return it->second->Base();
}

std::shared_ptr<const IndexedBase> BaseLibrary::Adopt(const std::string& described,
                                                      LoadedTable loaded) {
    auto held = std::shared_ptr<LoadedBase>(new LoadedBase(described, std::move(loaded.stamp)));
    held->base_ = std::make_shared<const IndexedBase>(std::move(loaded.table));
    held->state_ = LoadedBase::State::Ready;
    const std::lock_guard lock(mutex_);
    bases_[NativePath(described)] = held;
    return held->base_;
}

BaseLibrary& Library() {
    static BaseLibrary library;
    return library;
}

}  // namespace kx
