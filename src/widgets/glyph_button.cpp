#include "widgets/glyph_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kx {

namespace {

// The default-button rule for any push button, as one shared event filter.
class DefaultOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button) return false;
        switch (event->type()) {
            case QEvent::FocusIn: button->setDefault(true); break;
            case QEvent::FocusOut: button->setDefault(false); break;
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) break;
                // QPushButton would also click on Shift+Enter or Ctrl+Enter; only the plain key
                // does.
                const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                      Qt::AltModifier | Qt::MetaModifier);
                if (mods == Qt::NoModifier && !key->isAutoRepeat()) button->click();
                return true;
            }
            default: break;
        }
        return false;
    }
};

DefaultOnFocus* Filter() {
    static DefaultOnFocus* filter = new DefaultOnFocus;  // lives for the whole process
    return filter;
}

}  // namespace

void MakeDefaultOnFocus(QPushButton* button) {
    button->setAutoDefault(false);
    button->installEventFilter(Filter());
    button->setDefault(button->hasFocus());
}

QPixmap TransparentGlyph(const QImage& glyph) {
    if (glyph.isNull()) return {};
    // Several images side by side (up to 4): the first serves every state.
    QImage img = glyph;
    const int w = glyph.width(), h = glyph.height();
    if (h > 0 && w % h == 0 && w / h >= 2 && w / h <= 4) img = glyph.copy(0, 0, h, h);
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, img.height() - 1) | 0xff000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] | 0xff000000u) == key) line[x] = 0;  // exact colour only
            else line[x] |= 0xff000000u;
        }
    }
    return QPixmap::fromImage(img);
}

TGlyphButton::TGlyphButton(const QString& caption, const QImage& glyph, QWidget* parent)
    : QPushButton(caption, parent), glyph_(TransparentGlyph(glyph)) {
    MakeDefaultOnFocus(this);
}

QSize TGlyphButton::sizeHint() const {
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    const int w = caption.width() + (glyph_.isNull() ? 0 : kSpacing + glyph_.width()) + 16;
    const int h = std::max(caption.height(), glyph_.height()) + 4;
    return {w, h};
}

void TGlyphButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    // Caption and glyph as one group, centred; each centred vertically; pressed shifts by 1.
    const QFontMetrics fm = fontMetrics();
    const QString caption = text();
    const int textW = fm.horizontalAdvance(caption);
    const int glyphW = glyph_.isNull() ? 0 : glyph_.width();
    const int groupW = textW + (glyphW ? kSpacing + glyphW : 0);
    const int shift = isDown() ? 1 : 0;
    const int left = (width() - groupW + 1) / 2 + shift;
    const QRect textRect(left, (height() - fm.height() + 1) / 2 + shift, textW, fm.height());
    const QPalette::ColorRole role = QPalette::ButtonText;
    p.drawItemText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                   isEnabled(), caption, role);
    if (glyphW) {
        const QPoint at(left + textW + kSpacing, (height() - glyph_.height() + 1) / 2 + shift);
        p.drawPixmap(at, glyph_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace kx
