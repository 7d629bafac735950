#include "line_pictures.h"

#include "guard.h"

#include "config/settings.h"
#include "platform/files.h"

#include <exception>

namespace kx {

void ShowLinePictures(TPicture& package, TPicture& pinout, const std::string& baseName,
                      std::string_view packageCell, std::string_view pinoutCell,
                      FailedPictures& failed, ShownLinePictures* shown) {
    CurrentSettings& s = Settings();
    EnsureTrailingSeparator(s.CorpusImage);
    EnsureTrailingSeparator(s.CokolImage);
    const std::string baseFolder = DataFolder() + baseName + "\\";
    std::exception_ptr packageFailure, pinoutFailure;
    try {
        ShowRowPicture(package, baseFolder, s.CorpusImage, packageCell, s.DefaultGif, &failed,
                       shown ? &shown->package : nullptr);
    } catch (...) {
        packageFailure = std::current_exception();
    }
    try {
        ShowRowPicture(pinout, baseFolder, s.CokolImage, pinoutCell, s.DefaultGif, &failed,
                       shown ? &shown->pinout : nullptr);
    } catch (...) {
        pinoutFailure = std::current_exception();
    }
    if (packageFailure && pinoutFailure)
        Guarded([&packageFailure] { std::rethrow_exception(packageFailure); });
    if (pinoutFailure) std::rethrow_exception(pinoutFailure);
    if (packageFailure) std::rethrow_exception(packageFailure);
}

}  // namespace kx
