// The window's layout, its resizing and scrolling, the focus cycle and the credit labels.
#include "app_fixture.h"

#include "widgets/drop_down_list.h"
#include "widgets/edit_box.h"
#include "widgets/glyph_button.h"
#include "widgets/image_view.h"
#include "widgets/panel.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <map>

namespace kx::test {
namespace {

// Fixture for every layout test: it starts the application, shows the form and sets its client to
// the 692 by 665 design size, so all expected rectangles below derive from that client.
class LayoutTest : public AppTest {
protected:
    // The wait for exposure comes before the frame check so the frame geometry already includes
    // any window decoration.
    void SetUp() override {
        Start();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The outer size is fixed; the tests then lay out on the design desktop's client.
        const QSize frame = form->frameGeometry().size();
        // Where the platform draws no decoration, the frame equals the client size and the
        // outer-size check is skipped.
        if (frame != form->size()) {
            EXPECT_EQ(frame, QSize(700, 699));
        }
        // Later tests compute their figures from this size, for example 665 minus the two band
        // heights for the table area.
        form->resize(692, 665);
    }
    // Passes each of the four design values through Scaled separately, so position and size are
    // each converted on their own.
    QRect Design(int l, int t, int w, int h) const {
        return QRect(form->Scaled(l), form->Scaled(t), form->Scaled(w), form->Scaled(h));
    }
    // Snapshots every descendant of Panel1, since findChildren searches recursively, keyed by
    // pointer; comparing two snapshots with == shows whether any top-band control moved or
    // resized.
    std::map<QWidget*, QRect> TopBandGeometry() const {
        std::map<QWidget*, QRect> out;
        for (QWidget* w : form->Panel1->findChildren<QWidget*>()) out[w] = w->geometry();
        return out;
    }
};

// Checks the window's identity, title bar buttons and screen position, then every control's
// rectangle, label sizes and the band layout at the design client size.
TEST_F(LayoutTest, ControlsStandAtTheirDesignBounds) {
    TForm1& f = *form;
    EXPECT_EQ(f.objectName(), "Form1");
    EXPECT_EQ(f.windowTitle(), "Kodarix 3.1");
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);
    // The outer frame's top-left corner is checked, not the client's.
    EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(277, 175));

    const struct {
        QWidget* w;
        QRect want;
    } fixed[] = {
        {f.SMD, Design(16, 16, 121, 21)},          {f.poiskcode, Design(144, 16, 89, 25)},
        {f.SMDTYPE, Design(248, 16, 121, 21)},     {f.poisktype, Design(376, 16, 89, 25)},
        {f.SpisokBases, Design(480, 19, 161, 19)}, {f.FindSpisok, Design(8, 75, 185, 19)},
        {f.BFind, Design(200, 72, 113, 29)},       {f.OpenPDF, Design(320, 72, 161, 29)},
        {f.Panel7, Design(464, 40, 169, 89)},
    };
    // The object name is streamed so a failure names the control that is misplaced.
    for (const auto& c : fixed)
        EXPECT_EQ(c.w->geometry(), c.want) << c.w->objectName().toStdString();

    // Labels keep their place and take the size of their text.
    // The design sizes come from another face; the faces at hand stay within a few pixels.
    const struct {
        QLabel* l;
        QWidget* parent;
        int left, top;
        const char* text;
        // A default QSize counts as empty, so entries left as {} skip the design-size comparison.
        QSize design;  // empty: not given
    } labels[] = {
        {f.Label1, f.Panel1, 16, 0, "SMD-CODE", {66, 13}},
        {f.Label8, f.Panel1, 283, 0, "Тип прибора", {76, 13}},
        {f.Label11, f.Panel1, 478, 4, "Выбор базы", {73, 13}},
        {f.Label9, f.Panel1, 44, 47, "Поиск Datasheeta на разных сайтах", {314, 24}},
        {f.Label2, f.Panel7, 80, 10, "Авторы:", {}},
        {f.Label10, f.Panel7, 64, 26, nullptr, {}},
        {f.Label5, f.Panel7, 50, 44, nullptr, {}},
        {f.Label6, f.Panel7, 65, 62, nullptr, {}},
        {f.Label3, f.Panel6, 16, 4, "Корпус", {36, 13}},
        {f.Label4, f.Panel6, 336, 4, "Цоколевка", {56, 13}},
    };
    // Each label must sit in its panel at its scaled position, and its size must equal its text's
    // advance by the font height.
    for (const auto& c : labels) {
        const std::string name = c.l->objectName().toStdString();
        EXPECT_EQ(c.l->parentWidget(), c.parent) << name;
        EXPECT_EQ(c.l->pos(), QPoint(f.Scaled(c.left), f.Scaled(c.top))) << name;
        const QFontMetrics fm(c.l->font());
        // The size is measured from the label's current text, so entries without a given text are
        // still checked.
        EXPECT_EQ(c.l->size(), QSize(fm.horizontalAdvance(c.l->text()), fm.height())) << name;
        if (c.text) {
            EXPECT_EQ(c.l->text(), QString::fromUtf8(c.text)) << name;
        }
        // Only with the design font height of 13 are the design sizes compared, within 6 pixels of
        // width and 3 of height; Label1 may then be 60 to 72 wide.
        if (!c.design.isEmpty() && f.FontTextHeight() == 13) {
            EXPECT_NEAR(c.l->width(), c.design.width(), 6) << name;
            EXPECT_NEAR(c.l->height(), c.design.height(), 3) << name;
        }
    }
    EXPECT_TRUE(f.Label1->font().bold());
    // The large heading: 14 points, regular, characters 19 pixels high.
    EXPECT_EQ(f.Label9->font().pixelSize(), f.Scaled(19));
    EXPECT_FALSE(f.Label9->font().bold());
    EXPECT_FALSE(f.Label9->font().italic());
    EXPECT_EQ(f.Label10->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(f.Label5->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(f.Label2->cursor().shape(), Qt::ArrowCursor);
    // geometry().right() is left plus width minus 1, so a right edge at most width minus 1 of
    // Panel7 keeps the whole label inside.
    for (QLabel* l : {f.Label2, f.Label10, f.Label5, f.Label6})  // no credit is cut off
        EXPECT_LE(l->geometry().right(), f.Panel7->width() - 1) << l->text().toStdString();

    // Bands by alignment: top, bottom, the table area between them.
    const int top = f.Scaled(121), bottom = f.Scaled(258);
    // Panel1 takes the top band, Panel2 the bottom band and Panel5 the rest; with design figures
    // that is 665 - 121 - 258 = 286, as checked further down.
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 692, top));
    EXPECT_EQ(f.Panel2->geometry(), QRect(0, 665 - bottom, 692, bottom));
    EXPECT_EQ(f.Panel5->geometry(), QRect(0, top, 692, 665 - top - bottom));
    // The table is inset one pixel on each side: 690 by 284 in the 692 by 286 area.
    EXPECT_EQ(f.Table->geometry(), f.Panel5->rect().adjusted(1, 1, -1, -1));
    const int strip = f.Scaled(17), left = f.Scaled(328);
    // The strip lies at the bottom of Panel2, inset one pixel: y = 258 - 1 - 17 = 240 on the
    // design desktop.
    EXPECT_EQ(f.Panel6->geometry(), QRect(1, bottom - 1 - strip, 690, strip));
    // Panel3 and Panel4 share the space above the strip, 258 - 2 - 17 = 239 high; Panel4 starts at
    // 1 + 328 = 329 and gets 690 - 328 = 362.
    EXPECT_EQ(f.Panel3->geometry(), QRect(1, 1, left, bottom - 2 - strip));
    EXPECT_EQ(f.Panel4->geometry(), QRect(1 + left, 1, 690 - left, bottom - 2 - strip));
    EXPECT_EQ(f.Image1->geometry(), f.Panel3->rect().adjusted(1, 1, -1, -1));
    EXPECT_EQ(f.Image2->geometry(), f.Panel4->rect().adjusted(1, 1, -1, -1));
    if (f.FontTextHeight() == 13) {  // the figures of the design desktop
        EXPECT_EQ(f.Panel5->geometry(), QRect(0, 121, 692, 286));
        EXPECT_EQ(f.Table->geometry(), QRect(1, 1, 690, 284));
        EXPECT_EQ(f.Panel4->geometry(), QRect(329, 1, 362, 239));
        EXPECT_EQ(f.Image1->geometry(), QRect(1, 1, 326, 237));
        EXPECT_EQ(f.Image2->geometry(), QRect(1, 1, 360, 237));
        EXPECT_EQ(f.Panel6->geometry(), QRect(1, 240, 690, 17));
    }
    // The client height of 665 exceeds the 121 + 258 the bands need, so no bar is shown.
    EXPECT_FALSE(f.VertScrollBar->isVisible());

    // The design table: five columns, a header and one part row.
    EXPECT_EQ(f.Table->ColCount(), 5);
    EXPECT_EQ(f.Table->RowCount(), 2);
    EXPECT_EQ(f.Table->FixedRows(), 1);
    EXPECT_EQ(f.Table->ColWidth(4), f.Scaled(450));

    // The credit block runs under OpenPDF where they overlap, and below the band it is cut off.
    EXPECT_EQ(f.Panel1->childAt(f.Scaled(470), f.Scaled(80)), f.OpenPDF);
    // Panel7 reaches 40 + 89 = 129 in design units, past the 121-high band.
    EXPECT_GT(f.Panel7->geometry().bottom(), f.Panel1->height());
}

// Widening by 100 must go to the table and to Image2 only, while Image1 stays at 326 and the top
// band stays put.
TEST_F(LayoutTest, WideningGrowsTableAndPinOutOnly) {
    TForm1& f = *form;
    const auto topBand = TopBandGeometry();
    const QRect table = f.Table->geometry(), image1 = f.Image1->geometry(),
                image2 = f.Image2->geometry();
    f.resize(f.width() + 100, f.height());
    EXPECT_EQ(f.Table->width(), table.width() + 100);
    EXPECT_EQ(f.Image2->width(), image2.width() + 100);
    EXPECT_EQ(f.Image1->geometry(), image1);
    EXPECT_EQ(f.Image1->width(), f.Scaled(326));
    EXPECT_EQ(TopBandGeometry(), topBand);
}

// adjusted(0, 0, 0, 100) moves only the bottom edge, so the table area alone grows while the
// bottom band slides down unchanged.
TEST_F(LayoutTest, GrowingTallerGrowsOnlyTheTableArea) {
    TForm1& f = *form;
    const auto topBand = TopBandGeometry();
    const QRect panel5 = f.Panel5->geometry(), panel2 = f.Panel2->geometry();
    const QRect image1 = f.Image1->geometry(), image2 = f.Image2->geometry();
    f.resize(f.width(), f.height() + 100);
    EXPECT_EQ(f.Panel5->geometry(), panel5.adjusted(0, 0, 0, 100));
    EXPECT_EQ(f.Panel2->geometry(), panel2.translated(0, 100));
    EXPECT_EQ(f.Image1->geometry(), image1);
    EXPECT_EQ(f.Image2->geometry(), image2);
    EXPECT_EQ(TopBandGeometry(), topBand);
}

// The content needs both bands, since the table area may shrink to zero; a client 79 pixels
// shorter must show a vertical bar instead.
TEST_F(LayoutTest, LowClientAreaScrollsVerticallyOnly) {
    TForm1& f = *form;
    const int need = f.ContentHeight();
    ASSERT_EQ(need, f.Scaled(121) + f.Scaled(258));
    f.resize(692, need - 79);
    QScrollBar* bar = f.VertScrollBar;
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().right(), f.width() - 1);
    EXPECT_EQ(bar->geometry().height(), f.height());
    EXPECT_EQ(f.Panel5->height(), 0);
    EXPECT_EQ(f.Table->height(), 0);
    // The bar takes its width from the client rather than overlaying the panels.
    EXPECT_EQ(f.Panel1->width(), f.width() - bar->width());  // the bar narrows the client
    // In content coordinates the bottom band still ends at the full content height, 79 pixels
    // below the visible area.
    EXPECT_EQ(f.Panel2->geometry().bottom() + 1, need);      // below the visible area

    // Scrolling to the end shifts the content up by exactly the 79 missing pixels, bringing the
    // bottom band's edge to the client's bottom.
    bar->setValue(bar->maximum());
    EXPECT_EQ(f.Panel1->y(), -79);
    EXPECT_EQ(f.Panel2->geometry().bottom() + 1, f.height());  // scrolled into view
    // Only direct children are searched, so scroll bars inside the table do not count.
    for (QScrollBar* b : f.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(b->orientation() == Qt::Horizontal && b->isVisible());

    // Making the client taller than the content must hide the bar and clear the scroll offset even
    // though it was at its maximum, giving the spare 10 pixels to the table area.
    f.resize(692, need + 10);  // high enough again: no bar, nothing shifted
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 692, f.Scaled(121)));
    EXPECT_EQ(f.Panel5->height(), 10);
}

// Nine Tab presses from poiskcode must visit the list in order and end back on poiskcode, which
// proves the cycle wraps.
TEST_F(LayoutTest, TabCycleRunsThroughNineControlsBothWays) {
    ShowActive();
    TForm1& f = *form;
    const std::vector<QWidget*> cycle = {f.SMD,        f.SMDTYPE,     f.poisktype,
                                         f.FindSpisok, f.SpisokBases, f.BFind,
                                         f.OpenPDF,    f.Table,       f.poiskcode};
    // An ancestor also counts, since a composite control may pass focus to an inner child.
    auto focused = [&](QWidget* w) {
        QWidget* now = QApplication::focusWidget();
        return now == w || w->isAncestorOf(now);
    };
    ASSERT_TRUE(focused(f.poiskcode));
    for (QWidget* want : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(focused(want)) << "want " << want->objectName().toStdString() << ", got "
                                   << QApplication::focusWidget()->objectName().toStdString();
    }
    // Backward from the next-to-last entry: starting on poiskcode, Shift+Tab must reach Table,
    // OpenPDF and so on down to SMD.
    for (auto it = cycle.rbegin() + 1; it != cycle.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(focused(*it)) << "want " << (*it)->objectName().toStdString();
    }
    // One more Shift+Tab from SMD wraps back to poiskcode.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(focused(f.poiskcode));

    // The window gets its focused control back when it is activated again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // A second top-level window, destroyed with the test, takes the activation away from the form.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // SMD is expected, not poiskcode, so the form restores its last focused control instead of its
    // first.
    EXPECT_TRUE(focused(f.SMD));
}

// Return on the focused code button must click it exactly once, and the search must end with focus
// on the table.
TEST_F(LayoutTest, EnterOnTheFirstFocusSearchesByCode) {
    ShowActive();
    QSignalSpy clicked(form->poiskcode, &QPushButton::clicked);
    QTest::keyClick(form->poiskcode, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(form->Table->hasFocus());  // the search ran: focus moved to the table
}

// Only Label10 and Label5 open addresses, in click order; clicking the Label2 heading adds
// nothing, so the fixture's shell records exactly two entries.
TEST_F(LayoutTest, CreditLabelsOpenTheirAddresses) {
    QTest::mouseClick(form->Label10, Qt::LeftButton);
    QTest::mouseClick(form->Label5, Qt::LeftButton);
    QTest::mouseClick(form->Label2, Qt::LeftButton);
    EXPECT_EQ(shell.opened,
              (std::vector<std::string>{TForm1::kFirstAuthorUrl, TForm1::kSecondAuthorUrl}));
}

}  // namespace
}  // namespace kx::test
