// The real message box and error box, and the fonts and pictures the window shares.
#pragma once
#include "platform/dialogs.h"

#include <QFont>
#include <QIcon>
#include <QImage>

namespace kx {

// Message box: no icon, caption ApplicationTitle(), text word-wrapped to at most half the
// screen width, one "OK" answering Enter and Esc. Error box: the same with the stop icon.
// Texts are 1251 bytes. Install with SetDialogs(&instance).
class QtDialogs : public DialogService {
public:
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& message) override;
};

// The window font: the nearest available face to an 8-point "MS Sans Serif", sized so that
// the text "0" is 13 pixels high. BoldFont() is the same in bold.
QFont WindowFont();
QFont BoldFont();

QImage GlyphFind();  // 25 x 25, 24-bit, white background
QImage GlyphPdf();   // 25 x 25, 24-bit, white background
QIcon MainIcon();    // 16, 32, 48 and 128 pixels

}  // namespace kx
