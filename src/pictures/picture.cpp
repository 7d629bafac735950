#include "picture.h"

#include "pictures/registry.h"
#include "platform/errors.h"

#include <utility>

namespace kx {

TPicture::TPicture() {
    TFileFormatsList::Instance();  // the registry exists once a container does
}

TPicture::~TPicture() {
    // A graphic going away (an animation stopping) must not call back into a dying container.
    if (graphic_) {
        graphic_->OnChange = nullptr;
        graphic_->OnProgress = nullptr;
    }
}

void TPicture::ForwardProgress(TGraphic& graphic) {
    if (!onProgress_) {
        graphic.OnProgress = nullptr;
        return;
    }
    graphic.OnProgress = [this](TGraphic* sender, TProgressStage stage, int percent, bool redrawNow,
                                const TRect& rect, const std::string& message) {
        if (onProgress_) onProgress_(sender, stage, percent, redrawNow, rect, message);
    };
}

void TPicture::SetOnProgress(TGraphic::ProgressListener listener) {
    onProgress_ = std::move(listener);
    if (graphic_) ForwardProgress(*graphic_);
}

void TPicture::LoadFromFile(const std::string& path) {
    const std::string ext = ExtractFileExt(path);
    const TGraphicClassRef* cls = TFileFormatsList::Instance().FindExt(ext);
    if (!cls) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", ext));

    std::unique_ptr<TGraphic> fresh = cls->create();
    // Only progress is forwarded while loading; changes raised while loading reach nobody.
    ForwardProgress(*fresh);
    fresh->LoadFromFile(path);  // on error `fresh` is destroyed and the previous graphic stays
    Assign(std::move(fresh));
}

void TPicture::Clear() { Assign(nullptr); }

void TPicture::Assign(std::unique_ptr<TGraphic> graphic) {
    std::unique_ptr<TGraphic> old = std::move(graphic_);
    if (old) {
        old->OnChange = nullptr;
        old->OnProgress = nullptr;
        old.reset();  // stops an animation before the new graphic takes over
    }
    graphic_ = std::move(graphic);
    if (graphic_) {
        ForwardProgress(*graphic_);
        graphic_->OnChange = [this](TGraphic*) { Changed(); };
    }
    Changed();
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::Changed() {
    if (OnChange) OnChange();
}

}  // namespace kx
