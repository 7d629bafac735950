// TPicture: the picture container of a picture box. Holds at most one graphic, chosen by the
// file's extension through the registry.
#pragma once
#include "pictures/graphic.h"

#include <functional>
#include <memory>
#include <string>

namespace kx {

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Extension -> class via TFileFormatsList (EInvalidGraphic "Unknown picture file extension
    // (.%s)", the extension as written). The new graphic is loaded completely before the old
    // one goes: on error it is destroyed and the error passed on, the previous graphic kept;
    // on success the previous one is destroyed and the new one becomes current.
    void LoadFromFile(const std::string& path);
    // Assigns no graphic; raises the change notification.
    void Clear();
    // Makes an already built graphic current (nullptr = Clear); raises the change notification.
    void Assign(std::unique_ptr<TGraphic> graphic);

    TGraphic* Graphic() const { return graphic_.get(); }
    int Width() const;  // 0 without a graphic
    int Height() const;

    // Raised on every change of the picture or of its graphic; set by the picture box.
    std::function<void()> OnChange;
    // Progress of the graphic is passed on to this listener. The graphic is given a listener
    // only while there is one here: a JPEG decoder without one spares its hook on every row.
    void SetOnProgress(TGraphic::ProgressListener listener);

private:
    void Changed();
    void ForwardProgress(TGraphic& graphic);

    std::unique_ptr<TGraphic> graphic_;
    TGraphic::ProgressListener onProgress_;
};

}  // namespace kx
