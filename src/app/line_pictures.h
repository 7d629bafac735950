// The package and pin-out pictures of one line of a base, shown as the main window's row
// change shows them; the matches window shows its selection the same way.
#pragma once
#include "pictures/row_pictures.h"

#include <string>
#include <string_view>

namespace kx {

class TPicture;

// What the two boxes were last given, for a window whose selection moves often.
struct ShownLinePictures {
    ShownPicture package, pinout;
};

// Both boxes show this line or nothing: a picture that fails leaves its box empty, and the
// pin-out is loaded whether or not the package was. The pin-out's failure is raised, else the
// package's; when both fail the package's is reported first. Files that failed before and
// are unchanged are in `failed` and are neither tried nor reported again. With `shown`, a
// box that already shows its file, unchanged, keeps it without reading it again.
void ShowLinePictures(TPicture& package, TPicture& pinout, const std::string& baseName,
                      std::string_view packageCell, std::string_view pinoutCell,
                      FailedPictures& failed, ShownLinePictures* shown = nullptr);

}  // namespace kx
