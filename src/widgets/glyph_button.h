// Push buttons: the button with a glyph right of its caption, and the rule that a focused
// push button is the window's default button (Enter without Shift, Ctrl or Alt clicks it).
#pragma once
#include <QImage>
#include <QPixmap>
#include <QPushButton>

namespace kx {

// Any QPushButton: drawn as the default button while it has the focus; Enter or Return
// with no Shift, Ctrl or Alt clicks it. TGlyphButton applies this itself.
void MakeDefaultOnFocus(QPushButton* button);

// The glyph with every pixel of its bottom-left pixel's exact colour made transparent.
QPixmap TransparentGlyph(const QImage& glyph);

class TGlyphButton : public QPushButton {
    Q_OBJECT
public:
    // A glyph as wide as 2, 3 or 4 times its height holds that many images side by side;
    // the first one is shown.
    TGlyphButton(const QString& caption, const QImage& glyph, QWidget* parent = nullptr);

    static constexpr int kSpacing = 4;  // between caption and glyph
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap glyph_;
};

}  // namespace kx
