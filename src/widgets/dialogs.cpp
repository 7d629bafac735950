#include "widgets/dialogs.h"

#include "platform/cp1251.h"
#include "platform/files.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {

namespace {

// Caption of both boxes; texts are converted from 1251 only here.
QString Title() { return ToUnicode(ApplicationTitle()); }

const QScreen* ScreenOf(const QWidget* over) {
    if (over && over->screen()) return over->screen();
    return QGuiApplication::primaryScreen();
}

QRect Available(const QWidget* over) {
    const QScreen* screen = ScreenOf(over);
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// The title bar draws the caption in a bold face of about the dialog's size, beside the
// window's icon and its close button: room for all of that keeps the caption whole.
int CaptionNeed(const QFont& font, const QString& caption) {
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + 4 * QFontMetrics(bold).height() + 64;
}

// A word wider than a line (a long path, say) may break between any two characters.
QString BreakableText(const QString& text, const QFontMetrics& fm, int limit) {
    QString out;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QString word = text.mid(start, end - start);
        if (fm.horizontalAdvance(word) <= limit) {
            out += word;
        } else {
            for (const QChar c : word) {
                out += c;
                out += QChar(0x200B);  // zero-width space: a break opportunity, nothing drawn
            }
        }
        if (end < text.size()) out += text[end];
        start = end + 1;
    }
    return out;
}

}  // namespace

QWidget* ReportOwner() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w) && w->windowType() == Qt::Window) return w;
    return nullptr;
}

std::unique_ptr<QDialog> NewReportBox(const QString& text, bool stopIcon, QWidget* over) {
    auto box = std::make_unique<QDialog>(over);
    box->setObjectName(QStringLiteral("ReportBox"));
    box->setWindowTitle(Title());
    box->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
    box->setModal(true);

    // The text at its own width, wrapped only beyond half the screen: a fixed width lets the
    // label wrap there instead of guessing a narrow column of its own.
    auto* label = new QLabel(box.get());
    label->setObjectName(QStringLiteral("ReportText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const QFontMetrics fm(label->font());
    const int limit = std::max(100, Available(over).width() / 2);
    const QString shown = BreakableText(text, fm, limit);
    label->setText(shown);
    const int textWidth = std::clamp(
        fm.boundingRect(QRect(0, 0, limit, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, shown)
            .width(),
        1, limit);
    label->setFixedWidth(textWidth);
    label->setFixedHeight(label->heightForWidth(textWidth));

    auto* row = new QHBoxLayout;
    row->setSpacing(fm.height());
    if (stopIcon) {
        auto* icon = new QLabel(box.get());
        icon->setObjectName(QStringLiteral("ReportIcon"));
        const int side =
            box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
        icon->setPixmap(box->style()
                            ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, box.get())
                            .pixmap(side));
        icon->setFixedSize(side, side);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    row->addWidget(label, 0, Qt::AlignTop);
    row->addStretch();

    auto* ok = new QPushButton(QStringLiteral("OK"), box.get());
    ok->setObjectName(QStringLiteral("ReportOk"));
    ok->setDefault(true);  // Enter; Esc rejects the dialog, which closes it the same way
    QObject::connect(ok, &QPushButton::clicked, box.get(), &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(box.get());
    layout->addLayout(row);
    layout->addSpacing(fm.height() / 2);
    layout->addLayout(buttons);

    const QSize need = layout->sizeHint();
    box->setFixedSize(std::max(need.width(), CaptionNeed(box->font(), box->windowTitle())),
                      need.height());

    // Over the middle of the main window (of the screen before it is shown), kept on screen.
    const QRect area = over && over->isVisible() ? over->frameGeometry() : Available(over);
    const QRect screen = Available(over);
    QPoint at = area.center() - QPoint(box->width() / 2, box->height() / 2);
    at.setX(
        std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - box->width())));
    at.setY(
        std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - box->height())));
    box->move(at);
    return box;
}

void QtDialogs::ShowMessage(const std::string& text) {
    NewReportBox(ScreenText(text), false, ReportOwner())->exec();
}

void QtDialogs::ShowError(const std::string& message) {
    NewReportBox(ScreenText(message), true, ReportOwner())->exec();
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

QFont LargeFont() {
    // 14 points of the design face: characters 19 pixels high (a line of 24). The metrics of
    // Liberation Sans come closest to that face's proportions (the web search heading is then
    // 315 pixels wide against the design's 314); the wider window face would take 359.
    static const QFont font = [] {
        QFont f = WindowFont();
        if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            f.setFamily(QStringLiteral("Liberation Sans"));
        f.setPixelSize(19);
        f.setBold(false);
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
