// The two pictures of the current table row: folder settings and the chain of fallbacks.
#pragma once
#include "platform/files.h"

#include <set>
#include <string>
#include <string_view>

namespace kx {

class TGraphic;
class TPicture;

// Appends "\" to a picture folder setting that does not end with one. An empty setting stays
// empty: the pictures are then looked for in the base folder itself.
void EnsureTrailingSeparator(std::string& folderSetting);

// The first existing file of: baseFolder+folder+cellName+".gif", baseFolder+folder+defaultGif,
// baseFolder+defaultGif; "" when none exists. folder already ends in "\". Only existence is
// tested, never the content.
std::string FindRowPicture(const std::string& baseFolder, const std::string& folder,
                           std::string_view cellName, const std::string& defaultGif);

// Picture files that failed to load in this run, each remembered by its stamp (where it
// lies, its identity, size and time of last change): an unchanged file is not tried again,
// a file the user has replaced or fixed is.
class FailedPictures {
public:
    bool Known(const FileStamp& stamp) const;
    bool Known(const std::string& file) const;
    void Add(FileStamp stamp);

private:
    std::set<FileStamp> stamps_;
};

// What a picture box was last given: the file read into it, stamped before the read, and
// the graphic made of it. While the box still holds that graphic and the file's stamp is the
// same, the file need not be read again to show it.
class ShownPicture {
public:
    // The box holds what `stamp`'s file gave it and the file is unchanged.
    bool Shows(const TPicture& picture, const FileStamp& stamp) const;
    void Remember(const TPicture& picture, FileStamp stamp);
    void Forget();

private:
    FileStamp stamp_;
    const TGraphic* graphic_ = nullptr;
};

// Loads the first existing candidate into the picture, or clears the picture when none
// exists. A candidate that fails to load leaves the picture empty, never with what it showed
// before (another row's picture), and raises; with a FailedPictures it is remembered there,
// and a remembered unchanged file leaves the picture empty without being tried or raising.
// With a ShownPicture, the file the box already shows, unchanged, is not read again (an
// animation goes on), and a box already empty is not cleared again (nor repainted).
void ShowRowPicture(TPicture& picture, const std::string& baseFolder, const std::string& folder,
                    std::string_view cellName, const std::string& defaultGif,
                    FailedPictures* failed = nullptr, ShownPicture* shown = nullptr);

}  // namespace kx
