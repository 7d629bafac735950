// The real message box and error box, and the fonts and pictures the window shares.
#pragma once
#include "platform/dialogs.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QImage>

#include <memory>

namespace kx {

// The look both reports share: caption ApplicationTitle(), never cut short; the text at its
// own width, wrapped only beyond half the screen width; the stop icon left of it for an
// error; one "OK" centred below, answering Enter and Esc. The box is placed over the middle
// of `over` when that is shown, else of the screen, and kept on the screen.
std::unique_ptr<QDialog> NewReportBox(const QString& text, bool stopIcon, QWidget* over);
// The window the reports belong to: the active window, else the first shown main window.
QWidget* ReportOwner();

// Message box (no icon) and error box (stop icon) as NewReportBox over ReportOwner(), modal.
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
// The large heading: 14 points, regular (character height 19 pixels at 96 pixels per inch).
QFont LargeFont();

QImage GlyphFind();  // 25 x 25, 24-bit, white background
QImage GlyphPdf();   // 25 x 25, 24-bit, white background
QIcon MainIcon();    // 16, 32, 48 and 128 pixels

}  // namespace kx
