// The two pictures of the current table row: folder settings and the chain of fallbacks.
#pragma once
#include <string>
#include <string_view>

namespace kx {

class TPicture;

// Appends "\" to a picture folder setting that does not end with one. An empty setting stays
// empty: the pictures are then looked for in the base folder itself.
void EnsureTrailingSeparator(std::string& folderSetting);

// The first existing file of: baseFolder+folder+cellName+".gif", baseFolder+folder+defaultGif,
// baseFolder+defaultGif; "" when none exists. folder already ends in "\". Only existence is
// tested, never the content.
std::string FindRowPicture(const std::string& baseFolder, const std::string& folder,
                           std::string_view cellName, const std::string& defaultGif);

// Loads the first existing candidate into the picture, or clears the picture when none
// exists. A candidate that fails to load raises, and the picture keeps what it held.
void ShowRowPicture(TPicture& picture, const std::string& baseFolder, const std::string& folder,
                    std::string_view cellName, const std::string& defaultGif);

}  // namespace kx
