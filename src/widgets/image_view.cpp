#include "image_view.h"

#include "platform/dialogs.h"
#include "platform/errors.h"

#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace kx {

TImageView::TImageView(QWidget* parent)
    : QWidget(parent), backdrop_(syscolor::MenuBar), canvas_(std::make_unique<TCanvas>(&buffer_)) {
    setFocusPolicy(Qt::NoFocus);
    // What lies beyond the box's edges is the same as under it (an animated picture larger
    // than the box copies it).
    canvas_->SetBackdrop(backdrop_);
    SyncBounds();
    // A hidden widget gets its resize and move events only when shown: take the bounds
    // before every change reaction, which judges opacity by them.
    Picture().OnChange = [this, react = Picture().OnChange] {
        if (Picture().Graphic() != reportedFor_) reportedFor_ = nullptr;
        SyncBounds();
        react();
    };
    image_.OnInvalidate = [this](bool) {
        // Where the picture covers the whole box Qt need not paint the parent under it.
        setAttribute(Qt::WA_OpaquePaintEvent, image_.Opaque());
        update();
    };
}

TImageView::~TImageView() {
    // The graphic goes (an animation stops) while the widget and its canvas still exist.
    image_.OnInvalidate = nullptr;
    Picture().OnChange = nullptr;
    Picture().Clear();
}

void TImageView::SyncBounds() { image_.SetBounds(x(), y(), width(), height()); }

void TImageView::resizeEvent(QResizeEvent* event) {
    SyncBounds();
    setAttribute(Qt::WA_OpaquePaintEvent, image_.Opaque());
    QWidget::resizeEvent(event);
}

void TImageView::moveEvent(QMoveEvent* event) {
    SyncBounds();
    QWidget::moveEvent(event);
}

QRect TImageView::PictureArea() const {
    return QRect(0, 0, image_.Picture().Width(), image_.Picture().Height()).intersected(rect());
}

void TImageView::FillBackdrop(const QRect& area) {
    const QRgb colour = backdrop_ | 0xff000000u;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(buffer_.scanLine(y));
        std::fill(row + area.left(), row + area.right() + 1, colour);
    }
}

bool TImageView::PaintPicture() {
    canvas_->SetOrigin(0, 0);
    canvas_->ResetClip();
    try {
        image_.Paint(*canvas_);
        return true;
    } catch (...) {
        ReportLater(ErrorText(std::current_exception()));
        return false;
    }
}

void TImageView::paintEvent(QPaintEvent*) {
    // A graphic without a size still draws: a JPEG or icon learns its size, or reports its
    // error, only when it decodes at its first drawing.
    if (!image_.Picture().Graphic() || width() <= 0 || height() <= 0) return;
    // One canvas over one buffer for the widget's life, so a graphic sees the same surface
    // at every paint; the buffer follows the widget's size.
    if (buffer_.size() != size()) buffer_ = QImage(size(), QImage::Format_RGB32);
    // Only the picture's part of the box is ours; the rest shows the parent's own painting.
    // What lies under the box (shown by transparent parts of the picture) is put under that
    // part alone, and only where the picture may leave pixels as they were: for a small
    // picture in a large box filling the whole box cost more than drawing the picture.
    const TGraphic* const drawn = image_.Picture().Graphic();
    const bool everyPixel = drawn->PaintsEveryPixel();
    const QRect known = PictureArea();
    if (!everyPixel) FillBackdrop(known);
    if (!PaintPicture() && everyPixel) FillBackdrop(known);  // it drew nothing
    // The size is taken again after drawing: an icon knows it only once it has chosen its
    // entry. Where that reaches past the part prepared, or where a listener replaced the
    // graphic while it drew, it is drawn again over its backdrop.
    const QRect area = PictureArea();
    if (area.isEmpty()) return;
    if (!known.contains(area) || image_.Picture().Graphic() != drawn) {
        FillBackdrop(area);
        PaintPicture();
    }
    QPainter painter(this);
    painter.drawImage(area.topLeft(), buffer_, area);
}

// The error box comes after the paint has completed, so no exception crosses Qt's frame.
// A graphic that fails at every paint is reported once: the repaint after the box closes
// would otherwise bring the box back without end.
void TImageView::ReportLater(const std::string& message) {
    const TGraphic* failed = Picture().Graphic();
    if (failed && failed == reportedFor_) return;
    reportedFor_ = failed;
    QTimer::singleShot(0, this, [message] { ShowErrorBox(message); });
}

}  // namespace kx
