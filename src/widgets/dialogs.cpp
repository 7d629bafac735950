#include "widgets/dialogs.h"

#include "platform/cp1251.h"
#include "platform/files.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kx {

namespace {

// Caption of both boxes; texts are converted from 1251 only here.
QString Title() { return ToUnicode(ApplicationTitle()); }

int HalfScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() / 2 : 400;
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    // A dialog of our own rather than QMessageBox: QMessageBox picks its own wrapping width
    // and always reserves room for an icon.
    QDialog box;
    box.setWindowTitle(Title());
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    auto* label = new QLabel(ScreenText(text), &box);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setMaximumWidth(HalfScreenWidth());
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);  // Enter; Esc rejects the dialog, which closes it the same way
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    box.exec();
}

void QtDialogs::ShowError(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, Title(), ScreenText(message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QFont WindowFont() {
    // "MS Sans Serif" 8 pt: cell height 13 at 96 dpi. Take the first face at hand whose
    // line height is 13 pixels (DejaVu Sans at 11 pixels; its bold "SMD-CODE" is 67 wide
    // against the design's 66).
    static const QFont font = [] {
        const char* const faces[] = {"DejaVu Sans", "Liberation Sans", "Sans Serif"};
        for (const char* face : faces) {
            if (!QFontDatabase::families().contains(QString::fromLatin1(face)) && face != faces[2])
                continue;
            for (int px = 10; px <= 13; ++px) {
                QFont f(QString::fromLatin1(face));
                f.setPixelSize(px);
                // The described platform draws text without kerning; measuring and
                // drawing then add up per character.
                f.setKerning(false);
                if (QFontMetrics(f).height() == 13) return f;
            }
        }
        QFont f(QStringLiteral("Sans Serif"));
        f.setPixelSize(11);
        f.setKerning(false);
        return f;
    }();
    return font;
}

QFont BoldFont() {
    QFont f = WindowFont();
    f.setBold(true);
    return f;
}

QImage GlyphFind() { return QImage(QStringLiteral(":/kodarix/glyph_find.png")); }
QImage GlyphPdf() { return QImage(QStringLiteral(":/kodarix/glyph_pdf.png")); }

QIcon MainIcon() {
    QIcon icon;
    for (int n : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/kodarix/mainicon_%1.png").arg(n), QSize(n, n));
    return icon;
}

}  // namespace kx
