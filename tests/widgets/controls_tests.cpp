// Drop-down list type-ahead and change events, push buttons, edit boxes, glyphs and icon.
#include "events.h"
#include "platform/canvas.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "recording.h"
#include "widgets/dialogs.h"
#include "widgets/drop_down_list.h"
#include "widgets/edit_box.h"
#include "widgets/glyph_button.h"
#include "widgets/panel.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <limits>

namespace kx {
namespace {

using test::Cp;

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* item : {"Alpha", "Beta", "Bravo", "Бета", "Gamma"}) list.AddItem(Cp(item));
        list.Clock = [this] { return now; };
        list.OnChange = [this] { ++changes; };
    }
    // One key: a character, or '\b' for Backspace, typed `after` ms after the previous key.
    void Type(const char* utf8, int64_t after = 100) {
        now += after;
        const QString text = QString::fromUtf8(utf8);
        if (text == QStringLiteral("\b")) test::Key(&list, Qt::Key_Backspace, {}, text);
        else test::Key(&list, Qt::Key_unknown, {}, text);
    }

    TDropDownList list;
    int64_t now = 10000;
    int changes = 0;
};

TEST_F(ListTest, CodeChangesRaiseNothing) {
    EXPECT_EQ(list.ItemIndex(), -1) << "adding items selects none";
    EXPECT_EQ(list.Text(), "");
    list.SetItemIndex(3);
    EXPECT_EQ(list.Text(), Cp("Бета"));
    list.SetItemIndex(99);
    EXPECT_EQ(list.ItemIndex(), -1);
    list.SetItemIndex(1);
    list.ClearItems();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(ListTest, TypeAheadByCaseInsensitivePrefix) {
    struct Step {
        const char* key;
        int after;   // ms since the previous key
        int index;   // selected afterwards
        int raised;  // change events so far
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"first letter, upper case", {{"B", 0, 1, 1}}},
        {"first letter, lower case", {{"g", 0, 4, 1}}},
        {"Cyrillic in either case", {{"б", 0, 3, 1}, {"Е", 100, 3, 1}}},
        {"a match of the selected item is no change", {{"b", 0, 1, 1}, {"B", 600, 1, 1}}},
        {"prefix grows while typing fast", {{"b", 0, 1, 1}, {"r", 499, 2, 2}}},
        {"a pause of 500 ms restarts the prefix", {{"b", 0, 1, 1}, {"r", 500, 1, 1}}},
        {"no item begins with it: nothing changes", {{"x", 0, -1, 0}}},
        {"a letter no item begins with changes nothing", {{"b", 0, 1, 1}, {"x", 100, 1, 1}}},
        {"a prefix that leads nowhere falls back to the last letter alone",
         {{"b", 0, 1, 1}, {"g", 100, 4, 2}}},
        {"the fallback letter starts the next prefix",
         {{"b", 0, 1, 1}, {"g", 100, 4, 2}, {"a", 100, 4, 2}, {"x", 100, 4, 2}}},
        {"after a dead end the next letter alone is tried",
         {{"b", 0, 1, 1}, {"x", 100, 1, 1}, {"a", 100, 0, 2}}},
        {"Backspace shortens the prefix, keeps the selection and raises",
         {{"b", 0, 1, 1}, {"r", 100, 2, 2}, {"\b", 100, 2, 3}}},
        {"Backspace with nothing typed still raises", {{"\b", 0, -1, 1}}},
    };
    for (const Case& c : cases) {
        list.SetItemIndex(-1);
        now += 10000;  // a fresh prefix
        changes = 0;
        for (const Step& s : c.steps) {
            Type(s.key, s.after);
            EXPECT_EQ(list.ItemIndex(), s.index) << c.name << ", after " << s.key;
            EXPECT_EQ(changes, s.raised) << c.name << ", after " << s.key;
        }
    }
}

TEST_F(ListTest, ArrowKeysAreUserChanges) {
    list.SetItemIndex(1);
    test::Key(&list, Qt::Key_Down);
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.sizeHint().height(), 19);
}

TEST_F(ListTest, OpensUpToEightItemsHighAndOneWhenEmpty) {
    list.resize(185, 19);
    list.show();
    for (int i = 0; i < 7; ++i) list.AddItem("Site" + std::to_string(i));
    struct Case {
        int items;
        int rowsShown;
    } cases[] = {{12, 8}, {3, 3}, {0, 1}};
    for (const Case& c : cases) {
        list.ClearItems();
        for (int i = 0; i < c.items; ++i) list.AddItem("Site" + std::to_string(i));
        list.showPopup();
        const QWidget* popup = list.view()->window();
        EXPECT_TRUE(popup->isVisible()) << c.items << " items";
        EXPECT_EQ(list.view()->viewport()->height(), 13 * c.rowsShown) << c.items << " items";
        EXPECT_EQ(popup->width(), list.width()) << c.items << " items";
        EXPECT_EQ(popup->pos(), list.mapToGlobal(QPoint(0, list.height())))
            << "opens under the control";
        list.hidePopup();
    }
    EXPECT_EQ(changes, 0);
}

TEST(PushButton, FocusedButtonIsDefaultAndPlainEnterClicksIt) {
    QPushButton button(QStringLiteral("Go"));
    MakeDefaultOnFocus(&button);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    EXPECT_FALSE(button.isDefault());
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&button, &in);
    EXPECT_TRUE(button.isDefault());

    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int clicks;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},    {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Return, Qt::ShiftModifier, 0}, {Qt::Key_Return, Qt::ControlModifier, 0},
        {Qt::Key_Return, Qt::AltModifier, 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        test::Key(&button, c.key, c.mods);
        EXPECT_EQ(clicks, c.clicks) << "key " << c.key << " modifiers " << c.mods;
    }
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&button, &out);
    EXPECT_FALSE(button.isDefault());
}

// A 25 x 25 white glyph with a near-white block and a red marker at its centre.
QImage TestGlyph() {
    QImage g(25, 25, QImage::Format_RGB32);
    g.fill(Qt::white);
    for (int y = 4; y < 9; ++y)
        for (int x = 4; x < 9; ++x) g.setPixel(x, y, qRgb(252, 252, 252));
    g.setPixel(12, 12, qRgb(255, 0, 0));
    return g;
}

TEST(GlyphButton, ExactBottomLeftColourShowsTheFaceNearWhiteStays) {
    const QPixmap glyph = TransparentGlyph(TestGlyph());
    const QImage px = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(px.pixel(5, 5), qRgba(252, 252, 252, 255));
    EXPECT_EQ(qAlpha(px.pixel(20, 20)), 0);
    EXPECT_EQ(qAlpha(px.pixel(0, 24)), 0);

    // On the button: find the marker, then compare with a button whose glyph is all white.
    TGlyphButton button(QStringLiteral("Search"), TestGlyph());
    button.resize(113, 29);
    QImage shot(button.size(), QImage::Format_RGB32);
    button.render(&shot);
    QImage white(25, 25, QImage::Format_RGB32);
    white.fill(Qt::white);
    TGlyphButton plain(QStringLiteral("Search"), white);
    plain.resize(113, 29);
    QImage face(plain.size(), QImage::Format_RGB32);
    plain.render(&face);

    QPoint marker(-1, -1);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xffffff) == 0xff0000) marker = {x, y};
    ASSERT_NE(marker.x(), -1);
    const QPoint origin = marker - QPoint(12, 12);
    // Caption left, 4 pixels, glyph right; the group centred; the glyph centred vertically.
    const int textW = button.fontMetrics().horizontalAdvance(QStringLiteral("Search"));
    const int groupLeft = origin.x() - TGlyphButton::kSpacing - textW;
    EXPECT_NEAR(groupLeft, 113 - (origin.x() + 25), 1) << "group centred";
    EXPECT_NEAR(origin.y(), (29 - 25) / 2, 1);
    EXPECT_EQ(shot.pixel(origin + QPoint(5, 5)) & 0xffffff, 0xfcfcfcu)
        << "near-white drawn unchanged";
    EXPECT_EQ(shot.pixel(origin + QPoint(20, 20)), face.pixel(origin + QPoint(20, 20)))
        << "white shows the face";
    EXPECT_EQ(shot.pixel(origin + QPoint(0, 24)), face.pixel(origin + QPoint(0, 24)));
}

TEST(EditBox, KeyHookSeesTheByteAndMaySwallowOrReplaceIt) {
    TEdit edit;
    std::string seen;
    edit.OnKeyPress = [&](char& key) {
        seen += key;
        if (key == '\r') key = 0;
        if (key == 'x') key = 'y';
    };
    test::Key(&edit, Qt::Key_A, {}, QStringLiteral("a"));
    test::Key(&edit, Qt::Key_unknown, {}, QString::fromUtf8("ж"));
    test::Key(&edit, Qt::Key_X, {}, QStringLiteral("x"));
    test::Key(&edit, Qt::Key_Return, {}, QStringLiteral("\r"));
    test::Key(&edit, Qt::Key_Left, {});
    test::Key(&edit, Qt::Key_Delete, {}, QStringLiteral("\x7f"));
    EXPECT_EQ(seen, "a" + Cp("ж") + "x\r") << "Enter is 13; arrows and Delete are no characters";
    EXPECT_EQ(edit.Text(), "a" + Cp("ж"));
    EXPECT_EQ(edit.maxLength(), std::numeric_limits<int>::max());
    edit.Clear();
    EXPECT_EQ(edit.Text(), "");
}

TEST(EditBox, KeyboardEntrySelectsAllMouseEntryDoesNot) {
    for (auto [reason, selected] :
         {std::pair{Qt::TabFocusReason, true}, std::pair{Qt::BacktabFocusReason, true},
          std::pair{Qt::MouseFocusReason, false}}) {
        TEdit edit;
        edit.setText(QStringLiteral("SOT-23"));
        edit.setCursorPosition(2);
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(&edit, &in);
        EXPECT_EQ(edit.selectedText() == QStringLiteral("SOT-23"), selected) << "reason " << reason;
    }
}

TEST(Art, GlyphsAndIconComeFromTheResources) {
    for (const QImage& g : {GlyphFind(), GlyphPdf()}) {
        ASSERT_EQ(g.size(), QSize(25, 25));
        EXPECT_FALSE(g.hasAlphaChannel());
        EXPECT_EQ(g.pixel(0, 24) | 0xff000000u, 0xffffffffu)
            << "bottom-left is the transparent white";
    }
    const QList<QSize> sizes = MainIcon().availableSizes();
    for (int n : {16, 32, 48, 128}) EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;

    // The .ico holds the four 32-bit images and 16 and 32 in 256 colours.
    QImageReader ico(QStringLiteral(KODARIX_RESOURCES "/mainicon.ico"), "ico");
    ASSERT_EQ(ico.imageCount(), 6);
    std::vector<int> widths;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(ico.jumpToImage(i));
        const QImage img = ico.read();
        ASSERT_FALSE(img.isNull()) << i;
        widths.push_back(img.width());
    }
    EXPECT_EQ(widths, (std::vector<int>{16, 32, 16, 32, 48, 128}));
}

// Answers the modal box that `show` opens with `key`, recording what it looked like.
struct Answered {
    QString title, text;
    bool icon = false, closed = false;
    int widest = 0;
};
Answered Answer(int key, const std::function<void()>& show) {
    Answered seen;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        seen.title = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) seen.icon = true;
            else if (!label->text().isEmpty())
                seen.text = label->text(), seen.widest = std::max(seen.widest, label->width());
        }
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        test::Key(target, key);
    });
    show();
    seen.closed = QApplication::activeModalWidget() == nullptr;
    return seen;
}

TEST(Dialogs, MessageBoxWrapsHasNoIconAndOkAnswersEnterAndEsc) {
    QtDialogs dialogs;
    const std::string longText(2000, 'a');
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        const Answered seen = Answer(
            key, [&] { dialogs.ShowMessage(Cp("Создан конфиг для программы ") + longText); });
        EXPECT_TRUE(seen.closed) << key;
        EXPECT_FALSE(seen.icon);
        EXPECT_EQ(seen.title, ToUnicode(ApplicationTitle()));
        EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8("Создан конфиг")));
        EXPECT_LE(seen.widest, QGuiApplication::primaryScreen()->availableGeometry().width() / 2);
    }
    const Answered error =
        Answer(Qt::Key_Return, [&] { dialogs.ShowError("Grid index out of range."); });
    EXPECT_TRUE(error.closed);
    EXPECT_TRUE(error.icon) << "the stop icon";
    EXPECT_EQ(error.text, QStringLiteral("Grid index out of range."));
}

TEST(Panel, RaisedBevelIsOnePixelLightTopLeftShadowBottomRight) {
    for (bool raised : {true, false}) {
        TPanel panel(raised);
        panel.resize(20, 10);
        QImage img(panel.size(), QImage::Format_RGB32);
        panel.render(&img);
        const QRgb face = syscolor::BtnFace;
        const QRgb light = raised ? 0xffffffffu : face, shadow = raised ? 0xffa0a0a0u : face;
        EXPECT_EQ(panel.ClientInset(), raised ? 1 : 0);
        EXPECT_EQ(img.pixel(5, 0), light);
        EXPECT_EQ(img.pixel(0, 5), light);
        EXPECT_EQ(img.pixel(5, 9), shadow);
        EXPECT_EQ(img.pixel(19, 5), shadow);
        EXPECT_EQ(img.pixel(1, 1), face) << "inside the bevel";
        EXPECT_EQ(img.pixel(18, 8), face);
    }
}

TEST(Fonts, WindowFontIsThirteenPixelsHigh) {
    EXPECT_EQ(QFontMetrics(WindowFont()).height(), 13);
    EXPECT_TRUE(BoldFont().bold());
    EXPECT_EQ(BoldFont().pixelSize(), WindowFont().pixelSize());
}

}  // namespace
}  // namespace kx
