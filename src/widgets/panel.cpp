#include "widgets/panel.h"

#include "platform/canvas.h"

#include <QPainter>

namespace kx {

TPanel::TPanel(bool raisedBevel, QWidget* parent) : QWidget(parent), raised_(raisedBevel) {}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(syscolor::BtnFace));
    if (!raised_ || width() < 1 || height() < 1) return;
    const int r = width() - 1, b = height() - 1;
    p.setPen(QColor(255, 255, 255));  // light on top and left
    p.drawLine(0, 0, r, 0);
    p.drawLine(0, 0, 0, b);
    p.setPen(QColor(160, 160, 160));  // shadow on bottom and right
    p.drawLine(0, b, r, b);
    p.drawLine(r, 0, r, b);
}

}  // namespace kx
