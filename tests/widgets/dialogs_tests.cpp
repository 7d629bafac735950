// The message box and the error box: one look, sized to the text, caption whole, placed
// over the main window.
#include "platform/files.h"
#include "widgets/dialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kx {
namespace {

struct Parts {
    QLabel* text;
    QLabel* icon;
    QPushButton* ok;
};

Parts PartsOf(const QDialog& box) {
    return {box.findChild<QLabel*>(QStringLiteral("ReportText")),
            box.findChild<QLabel*>(QStringLiteral("ReportIcon")),
            box.findChild<QPushButton*>(QStringLiteral("ReportOk"))};
}

int HalfScreen() { return QGuiApplication::primaryScreen()->availableGeometry().width() / 2; }

TEST(ReportBox, SizedToItsTextAndWrappedOnlyBeyondHalfTheScreen) {
    const QString shortText = QString::fromUtf8("нет нужного datasheet");
    QString longText;
    for (int i = 0; i < 40; ++i) longText += QStringLiteral("Cannot open file %1 ").arg(i);
    for (const bool error : {false, true}) {
        const std::unique_ptr<QDialog> one = NewReportBox(shortText, error, nullptr);
        const Parts p = PartsOf(*one);
        ASSERT_TRUE(p.text && p.ok);
        const QFontMetrics fm(p.text->font());
        EXPECT_EQ(p.text->width(), fm.horizontalAdvance(shortText)) << "one line, not wrapped";
        EXPECT_EQ(p.text->height(),
                  fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextWordWrap, shortText).height());
        EXPECT_EQ(p.icon != nullptr, error);

        const std::unique_ptr<QDialog> many = NewReportBox(longText, error, nullptr);
        const Parts q = PartsOf(*many);
        EXPECT_LE(q.text->width(), HalfScreen());
        EXPECT_GT(q.text->width(), HalfScreen() * 3 / 4) << "wraps near half the screen";
        EXPECT_GE(q.text->height(), 3 * QFontMetrics(q.text->font()).height());
    }
}

TEST(ReportBox, CaptionIsNeverCutShortAndBothKindsShareOneLook) {
    const std::unique_ptr<QDialog> message = NewReportBox(QStringLiteral("OK?"), false, nullptr);
    const std::unique_ptr<QDialog> error = NewReportBox(QStringLiteral("OK?"), true, nullptr);
    QFont bold = message->font();
    bold.setBold(true);
    EXPECT_EQ(message->windowTitle(), QString::fromStdString(ApplicationTitle()));
    for (const QDialog* box : {message.get(), error.get()})
        EXPECT_GT(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 60)
            << "room for the whole caption beside the title bar's buttons";
    const Parts m = PartsOf(*message), e = PartsOf(*error);
    EXPECT_EQ(m.text->font(), e.text->font());
    EXPECT_EQ(m.text->size(), e.text->size());
    EXPECT_EQ(m.ok->size(), e.ok->size());
    EXPECT_TRUE(m.ok->isDefault());
    EXPECT_EQ(message->height(), error->height() - (e.icon->height() - m.text->height()))
        << "the icon is the only difference";
}

TEST(ReportBox, CentredOverTheMainWindow) {
    QWidget main;
    main.setGeometry(40, 60, 500, 400);
    main.show();
    QApplication::setActiveWindow(&main);
    EXPECT_EQ(ReportOwner(), &main) << "the reports belong to the shown main window";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool error : {false, true}) {
        const std::unique_ptr<QDialog> over = NewReportBox(QStringLiteral("Text"), error, &main);
        const QRect frame = main.frameGeometry();
        const QPoint centre(over->x() + over->width() / 2, over->y() + over->height() / 2);
        EXPECT_LE((centre - frame.center()).manhattanLength(), 2) << "error " << error;

        const std::unique_ptr<QDialog> alone = NewReportBox(QStringLiteral("Text"), error, nullptr);
        const QPoint mid(alone->x() + alone->width() / 2, alone->y() + alone->height() / 2);
        EXPECT_LE((mid - screen.center()).manhattanLength(), 2) << "no window yet: the screen";
    }
    main.move(screen.right() - 50, screen.bottom() - 50);  // mostly off screen
    const std::unique_ptr<QDialog> kept = NewReportBox(QStringLiteral("Text"), false, &main);
    EXPECT_TRUE(screen.contains(QRect(kept->pos(), kept->size()))) << "kept on the screen";
}

}  // namespace
}  // namespace kx
