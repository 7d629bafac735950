#include "graphic.h"

#include "platform/files.h"

namespace kx {

void TGraphic::Changed(TGraphic* sender) {
    Modified = true;
    if (OnChange) OnChange(sender);
}

void TGraphic::Progress(TGraphic* sender, TProgressStage stage, int percent, bool redrawNow,
                        const TRect& rect, const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percent, redrawNow, rect, message);
}

void TGraphic::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Changed(this);
}

void TGraphic::LoadFromFile(const std::string& path) {
    TMemoryStream stream(ReadWholeFile(path));
    LoadFromStream(stream);
}

}  // namespace kx
