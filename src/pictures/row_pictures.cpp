#include "row_pictures.h"

#include "pictures/picture.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kx {

void EnsureTrailingSeparator(std::string& folderSetting) {
    if (!folderSetting.empty() && folderSetting.back() != '\\') folderSetting += '\\';
}

std::string FindRowPicture(const std::string& baseFolder, const std::string& folder,
                           std::string_view cellName, const std::string& defaultGif) {
    std::string candidates[] = {
        baseFolder + folder + std::string(cellName) + ".gif",
        baseFolder + folder + defaultGif,
        baseFolder + defaultGif,
    };
    for (std::string& c : candidates)
        if (FileExists(c)) return std::move(c);
    return {};
}

bool FailedPictures::Known(const FileStamp& stamp) const { return stamps_.count(stamp) > 0; }

bool FailedPictures::Known(const std::string& file) const {
    FileStamp stamp;
    return StampOf(file, stamp) && Known(stamp);
}

void FailedPictures::Add(FileStamp stamp) { stamps_.insert(std::move(stamp)); }

bool ShownPicture::Shows(const TPicture& picture, const FileStamp& stamp) const {
    return graphic_ && picture.Graphic() == graphic_ && stamp == stamp_;
}

void ShownPicture::Remember(const TPicture& picture, FileStamp stamp) {
    stamp_ = std::move(stamp);
    graphic_ = picture.Graphic();
}

void ShownPicture::Forget() {
    stamp_ = {};
    graphic_ = nullptr;
}

void ShowRowPicture(TPicture& picture, const std::string& baseFolder, const std::string& folder,
                    std::string_view cellName, const std::string& defaultGif,
                    FailedPictures* failed, ShownPicture* shown) {
    const std::string file = FindRowPicture(baseFolder, folder, cellName, defaultGif);
    // Stamped once, before loading: a file changed while it loads counts as new next time.
    FileStamp stamp;
    const bool stamped = (failed || shown) && !file.empty() && StampOf(file, stamp);
    if (file.empty() || (stamped && failed && failed->Known(stamp))) {
        if (shown) shown->Forget();
        if (!shown || picture.Graphic()) picture.Clear();
        return;
    }
    if (shown && stamped && shown->Shows(picture, stamp)) return;
    if (shown) shown->Forget();
    try {
        picture.LoadFromFile(file);
        if (shown && stamped) shown->Remember(picture, stamp);
    } catch (Exception& e) {
        picture.Clear();
        if (stamped && failed) failed->Add(std::move(stamp));
        // A row has two pictures, each with its fallbacks: the message says which file failed.
        if (e.Message().find(file) == std::string::npos) e.NameFile(file);
        throw;
    } catch (...) {
        picture.Clear();
        if (stamped && failed) failed->Add(std::move(stamp));
        throw;
    }
}

}  // namespace kx
