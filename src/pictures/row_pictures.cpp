#include "row_pictures.h"

#include "pictures/picture.h"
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

void ShowRowPicture(TPicture& picture, const std::string& baseFolder, const std::string& folder,
                    std::string_view cellName, const std::string& defaultGif) {
    const std::string file = FindRowPicture(baseFolder, folder, cellName, defaultGif);
    if (file.empty()) picture.Clear();
    else picture.LoadFromFile(file);
}

}  // namespace kx
