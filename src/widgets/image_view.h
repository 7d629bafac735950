// TImageView: the Qt face of a picture box (Image1, Image2). It takes no focus, handles no
// input, and paints only where its picture lies; the parent's background shows elsewhere.
#pragma once
#include "pictures/image.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace kx {

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);
    ~TImageView() override;

    TImage& Image() { return image_; }
    TPicture& Picture() { return image_.Picture(); }

    // The colour of what lies under the box, shown through transparent parts of a picture.
    void SetBackdrop(TColor color) {
        backdrop_ = color;
        canvas_->SetBackdrop(color);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void SyncBounds();
    void ReportLater(const std::string& message);
    // The picture's part of the box, as far as its size is known.
    QRect PictureArea() const;
    void FillBackdrop(const QRect& area);
    // Draws the picture on the buffer; an error is reported after the paint (false).
    bool PaintPicture();

    TImage image_;
    TColor backdrop_;
    QImage buffer_;
    std::unique_ptr<TCanvas> canvas_;
    const TGraphic* reportedFor_ = nullptr;  // the graphic whose paint error was reported
};

}  // namespace kx
