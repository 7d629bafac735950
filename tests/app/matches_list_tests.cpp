// The matches list sized from bounds and a store of measured widths: the same widths as the
// view's own sizing over every row, and the list still behaves as a list when most of its
// rows were never laid out.
#include "app_fixture.h"

#include "app/guard.h"
#include "app/matches_list.h"
#include "app/matches_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <string>
#include <vector>

namespace kx::test {
namespace {

class MatchesListTest : public AppTest {
protected:
    void SetUp() override {
        dir.Write("config.ini", ConfigIni({}, {"a=Win", "b=Utf"}, {}));
        // Texts that shaping may set wider than their characters (kerning pairs, italics),
        // Cyrillic in code page 1251, a tab, and enough rows starting with 7 to scroll.
        std::vector<std::string> win = {
            "Code;Type;Maker;Pin;Package;Params",
            Cp("7;EXACT;NXP;SOT23-1;SOT-23;Транзистор NPN, Uкэ=45 В"),
            Cp("7A;AVAVAVAV Type;Texas Instruments;P;SOT-23-5;Стабилизатор напряжения с малым "
               "падением, Uвх макс=16 В"),
            "7B;TTTyyyWAVAfff;LT To Ty Yo;P;SC-70;r.f.y,v.w,",
            Cp("7Z;LONGEST-TYPE-NAME-OF-ALL-WWWWWWWW;Alpha & Omega Semiconductor;P;DFN2020;"
               "маркировка может дополняться буквой завода-изготовителя и кодом даты, "
               "температурный диапазон от -55 до +150 °C"),
            "7T;a\tb;tab\there;P;SOT-23;x\ty",
        };
        for (int i = 0; i < 60; ++i) win.push_back("7C" + std::to_string(i) + ";T;M;P;SOT-23;p");
        std::string base;
        for (const std::string& l : win) base += l + "\r\n";
        dir.Write("Win/Base.csv", base);
        dir.Write("Utf/Base.csv",
                  "\xEF\xBB\xBF" + Lines({"Code;Type;Maker;Pin;Package;Params",
                                          "7Ж;Ω-тип «ЖЖЖ»;Ünïcødé;P;SOT-23;10 Ω ± 5 % — 𝛀"}));
        Start();
        TakeReports();  // no base is current: the main window says so
        form->ShowMatches();
        w = form->Matches();
        ASSERT_NE(w, nullptr);
        list = qobject_cast<MatchesList*>(w->List);
        ASSERT_NE(list, nullptr);
    }

    void TypeCode(const char* code) {
        // As typed (QTest types ASCII only).
        w->CodeBox->setText(QString::fromUtf8(code));
        emit w->CodeBox->textEdited(w->CodeBox->text());
        QTRY_VERIFY(!w->Loading());
        w->Refresh();
    }

    std::vector<int> Widths() const {
        std::vector<int> out;
        for (int c = 0; c < MatchesModel::ColumnCount; ++c)
            out.push_back(w->List->horizontalHeader()->sectionSize(c));
        return out;
    }

    // Compares the drawing in a window in the background and in a disabled list.
    template <class Compare>
    void InBackgroundAndDisabled(Compare compare) {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        compare("inactive");
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->List->setEnabled(false);
        compare("disabled");
        w->List->setEnabled(true);
    }

    MatchesWindow* w = nullptr;
    MatchesList* list = nullptr;
};

// Each keystroke, as the view would size the columns over every row; after one that
// shortens the list the widths shrink with it. No bound is below the width it stands for.
TEST_F(MatchesListTest, ColumnsAsWideAsTheViewsOwnSizingAfterEachKeystroke) {
    std::vector<int> wide;
    for (const char* typed : {"7", "7Z", "7A", "7", "7Ж", "7T", "9", "7C1", ""}) {
        TypeCode(typed);
        const std::vector<int> fitted = Widths();
        w->List->resizeColumnsToContents();
        EXPECT_EQ(fitted, Widths()) << typed;
        for (int r = 0; r < w->Model().rowCount(); ++r)
            for (int c = 0; c < MatchesModel::ColumnCount; ++c) {
                const auto column = static_cast<MatchesModel::Column>(c);
                EXPECT_GE(list->UpperBound(r, column), list->Measured(r, column))
                    << typed << " row " << r << " column " << c;
            }
        if (std::string(typed) == "7") wide = fitted;
        if (std::string(typed) == "7A") {  // the long type and parameters went with 7Z
            EXPECT_LT(fitted[MatchesModel::Type], wide[MatchesModel::Type]);
            EXPECT_LT(fitted[MatchesModel::Parameters], wide[MatchesModel::Parameters]);
        }
    }
    for (const Report& r : TakeReports()) ADD_FAILURE() << r.kind << " " << r.text;
}

// A text is measured once: the same list again, or back after another one, measures
// nothing; a new font measures anew.
TEST_F(MatchesListTest, TextsAreMeasuredOnce) {
    TypeCode("7");
    int measured = list->Measurements();
    EXPECT_GT(measured, 0);
    const std::vector<int> widths = Widths();
    TypeCode("7");
    TypeCode("7A");
    EXPECT_GT(list->Measurements(), measured);  // 7A exact: upright now
    measured = list->Measurements();
    TypeCode("7");
    EXPECT_EQ(list->Measurements(), measured);
    EXPECT_EQ(Widths(), widths);

    QFont bigger = w->List->font();
    bigger.setPixelSize(QFontInfo(bigger).pixelSize() * 2);
    w->List->setFont(bigger);
    TypeCode("7");
    EXPECT_GT(list->Measurements(), measured);
    const std::vector<int> fitted = Widths();
    w->List->resizeColumnsToContents();
    EXPECT_EQ(fitted, Widths());
    EXPECT_GT(fitted[MatchesModel::Parameters], widths[MatchesModel::Parameters]);
}

// Rows never laid out still copy, and the rows scrolled to show their own reasons.
TEST_F(MatchesListTest, CopyAndTooltipsOfRowsScrolledAway) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    TypeCode("7");
    const MatchesModel& m = w->Model();
    ASSERT_GT(m.rowCount(), 60);
    w->List->setFocus();
    w->List->selectRow(0);
    w->List->selectionModel()->select(m.index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->List->scrollToBottom();
    ASSERT_GT(w->List->verticalScrollBar()->value(), 0);
    ASSERT_FALSE(w->List->viewport()->rect().intersects(w->List->visualRect(m.index(0, 0))));
    QTest::keySequence(w->List, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              (QString::fromUtf8("Win\t7\tEXACT\tNXP\tSOT23-1\tSOT-23\tТранзистор NPN, Uкэ=45 В\t"
                                 "точный\tточно\n"
                                 "Win\t7A\tAVAVAVAV Type\tTexas Instruments\tP\tSOT-23-5\t"
                                 "Стабилизатор напряжения с малым падением, Uвх макс=16 В\t"
                                 "начало\t") +
               m.Text(1, MatchesModel::Why) + QLatin1Char('\n'))
                  .toStdString());

    // The last row, in sight now: its tooltip is its own reason.
    const int last = m.rowCount() - 1;
    const QRect cell = w->List->visualRect(m.index(last, MatchesModel::Code));
    ASSERT_TRUE(w->List->viewport()->rect().contains(cell.center()));
    QHelpEvent help(QEvent::ToolTip, cell.center(),
                    w->List->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(w->List->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), m.Text(last, MatchesModel::Why));
    EXPECT_FALSE(QToolTip::text().isEmpty());
    QToolTip::hideText();
}

// The list draws every cell as the application's style draws it: selected and not, upright
// and in italics, whole and cut short, wider than its text, in a window in the background,
// disabled, in another font; drawn again from the layouts kept, the same.
TEST_F(MatchesListTest, CellsDrawnAsTheApplicationsStyleDrawsThem) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    TypeCode("7");
    QTest::qWait(150);  // the loads' last check searches again and selects the first row
    w->List->setFocus();
    w->List->selectRow(1);
    // Each drawn once the view has settled (a narrower column may take the scroll bar away).
    auto grab = [this](QStyle* style) {
        w->List->setStyle(style);
        QApplication::processEvents();
        return w->List->viewport()->grab().toImage();
    };
    QStyle* own = w->List->style();
    ASSERT_NE(own, QApplication::style());
    auto compare = [&](const char* what) {
        grab(own);
        const QImage ours = grab(own);
        const QImage plain = grab(QApplication::style());
        EXPECT_FALSE(ours.isNull()) << what;
        EXPECT_TRUE(ours == plain) << what;
        grab(own);
    };
    compare("fitted");
    QHeaderView* header = w->List->horizontalHeader();
    const int type = header->sectionSize(MatchesModel::Type);
    header->resizeSection(MatchesModel::Parameters, 60);  // elided
    header->resizeSection(MatchesModel::Type, 30);
    compare("cut short");
    // Texts laid out in narrower cells, drawn whole in wider ones.
    header->resizeSection(MatchesModel::Type, type + 40);
    header->resizeSection(MatchesModel::Code, header->sectionSize(MatchesModel::Code) + 25);
    compare("widened");
    InBackgroundAndDisabled(compare);
    // Another font: the texts laid out anew.
    QFont bigger = w->List->font();
    bigger.setPixelSize(QFontInfo(bigger).pixelSize() + 3);
    w->List->setFont(bigger);
    compare("bigger font");
}

// The scroll bars, copied from a drawing kept of the same state, are the pixels the style
// draws: at the top, in the middle and at the end, scrolled sideways, right to left, in a
// window in the background and disabled; the first copy of a state and the later ones.
TEST_F(MatchesListTest, ScrollBarsCopiedAsTheStyleDrawsThem) {
    w->resize(420, 300);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    TypeCode("7");
    QTest::qWait(150);
    QScrollBar* down = w->List->verticalScrollBar();
    QScrollBar* across = w->List->horizontalScrollBar();
    ASSERT_TRUE(down->isVisible());
    ASSERT_TRUE(across->isVisible());
    auto grab = [this](bool kept) {
        MatchesList::KeepDrawnBars(kept);
        QApplication::processEvents();
        const QImage image = w->List->grab().toImage();
        MatchesList::KeepDrawnBars(true);
        return image;
    };
    auto compare = [&](const char* what) {
        const int copied = MatchesList::BarsCopied();
        const QImage first = grab(true), again = grab(true), plain = grab(false);
        EXPECT_FALSE(plain.isNull()) << what;
        EXPECT_TRUE(first == plain) << what;
        EXPECT_TRUE(again == plain) << what;
        // Each grab copies a bar at least (one whose backdrop is not one colour is drawn).
        EXPECT_GE(MatchesList::BarsCopied(), copied + 2) << what;
    };
    compare("top");
    down->setValue(down->maximum() / 2);
    across->setValue(across->maximum() / 3);
    compare("middle");
    down->setValue(down->maximum());
    across->setValue(across->maximum());
    compare("end");
    w->List->setLayoutDirection(Qt::RightToLeft);
    compare("right to left");
    w->List->setLayoutDirection(Qt::LeftToRight);
    InBackgroundAndDisabled(compare);
}

// Keystrokes that list the same packages keep the package box as they found it; a name
// typed in another letter case becomes the listed one, as when the box is filled anew.
TEST_F(MatchesListTest, ThePackageBoxOverKeystrokesWithTheSamePackages) {
    TypeCode("7");
    QComboBox* box = w->PackageFilter;
    const int count = box->count();
    box->setCurrentIndex(box->findText(QStringLiteral("SOT-23")));
    emit box->activated(box->currentIndex());
    const int rows = w->Model().rowCount();
    TypeCode("7");
    EXPECT_EQ(box->count(), count);
    EXPECT_EQ(box->currentText(), QStringLiteral("SOT-23"));
    EXPECT_EQ(w->Model().rowCount(), rows);

    box->setEditText(QStringLiteral("sot-23"));
    emit box->lineEdit()->textEdited(box->currentText());
    EXPECT_EQ(box->currentText(), QStringLiteral("SOT-23"));
    EXPECT_EQ(w->Model().rowCount(), rows);
    box->setEditText(QStringLiteral("SOT-89"));  // in no row
    emit box->lineEdit()->textEdited(box->currentText());
    TypeCode("7");
    EXPECT_EQ(box->currentText(), QStringLiteral("SOT-89"));
    EXPECT_EQ(w->Model().rowCount(), 0);
}

}  // namespace
}  // namespace kx::test
