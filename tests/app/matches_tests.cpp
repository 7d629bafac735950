// Beyond the described window: find next and previous, the matches window over several
// bases, and UTF-8 bases shown, searched and opened as the user reads them.
#include "app_fixture.h"
#include "child_process.h"
#include "process_memory.h"

#include "app/guard.h"
#include "app/matches_window.h"
#include "config/settings.h"
#include "lookup/base_library.h"
#include "pictures/picture.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "widgets/drop_down_list.h"
#include "widgets/edit_box.h"
#include "widgets/image_view.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

namespace kx::test {
namespace {

std::string ReadSource(const char* relative) {
    QFile f(QString::fromUtf8(KODARIX_SOURCE_DIR "/") + QString::fromUtf8(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative;
    return f.readAll().toStdString();
}

class MatchesTest : public AppTest {
protected:
    std::string Type() const { return std::string(form->Table->Cell(1, form->Table->Row())); }
    void Search(const char* code) {
        form->SMD->setText(QString::fromUtf8(code));
        Guarded([this] { form->poiskcodeClick(); });
    }
    void Next(bool forward) {
        Guarded([this, forward] { form->FindNext(forward); });
    }
};

TEST_F(MatchesTest, FindNextAndPreviousVisitEveryRowOfTheSampleCodeGoingRound) {
    dir.Write("config.ini", ReadSource("sample-data/config.ini"));
    dir.Write("Base1/Base.csv", ReadSource("sample-data/Base1/Base.csv"));
    Start();
    TakeReports();
    Next(true);  // nothing searched yet: nothing moves
    EXPECT_EQ(form->Table->Row(), 1);

    // Before the index is ready the rows are scanned; after it, the index answers: the same.
    for (bool indexed : {false, true}) {
        if (indexed) Library().Request(BaseFilePath(Settings().DefaultBase))->Base()->WaitIndex();
        Search("2F");
        EXPECT_EQ(Type(), "BC850B");
        const int first = form->Table->Row();
        Next(true);
        EXPECT_EQ(Type(), "MMBT2907A");
        EXPECT_EQ(form->Table->Row(), first + 1);
        Next(true);  // past the last 2F: round to the first
        EXPECT_EQ(Type(), "BC850B");
        Next(false);  // before the first: round to the last
        EXPECT_EQ(Type(), "MMBT2907A");
        Next(false);
        EXPECT_EQ(Type(), "BC850B");
        Next(false);
        Search("2F");  // Enter and the button search from row 0 as always
        EXPECT_EQ(Type(), "BC850B");
    }
    Search("nothing");
    const int row = form->Table->Row();
    Next(true);
    EXPECT_EQ(form->Table->Row(), row);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MatchesTest, F3AndShiftF3FromTheTable) {
    dir.Write("config.ini", ConfigIni({}, {"Base1=Base1"}, {}));
    dir.Write("Base1/Base.csv", Lines({"Code;Type", "A;1", "B;2", "A;3", "C;4"}));
    Start();
    ShowActive();
    QTest::keyClicks(form->SMD, "A");
    QTest::keyClick(form->SMD, Qt::Key_Return);
    EXPECT_EQ(form->Table->Row(), 1);
    EXPECT_TRUE(form->Table->hasFocus());
    QTest::keyClick(form->Table, Qt::Key_F3);
    EXPECT_EQ(form->Table->Row(), 3);
    QTest::keyClick(form->Table, Qt::Key_F3);
    EXPECT_EQ(form->Table->Row(), 1);
    QTest::keyClick(form->Table, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(form->Table->Row(), 3);
}

// Two bases with the code 2F and codes like it, and a third whose folder is missing.
class MatchesWindowTest : public MatchesTest {
protected:
    void SetUp() override {
        dir.Write("config.ini",
                  ConfigIni({"DefaultGif=Default.bmp"}, {"a=One", "b=Gone", "c=Two"}, {}));
        WriteLookAlikeBases(dir);
        dir.Write("Two/Packages/Default.bmp", BitmapFile(5, 5));
        dir.Write("Two/Base/Default.bmp", BitmapFile(6, 6));
        Start();
        TakeReports();
        form->ShowMatches();
        w = form->Matches();
        ASSERT_NE(w, nullptr);
    }

    // Types a code as the user does, comes back to the window as after changing a file
    // elsewhere, and waits until every base has loaded.
    void TypeCode(const char* code) {
        w->CodeBox->clear();
        QTest::keyClicks(w->CodeBox, QString::fromUtf8(code));
        w->Refresh();
        QTRY_VERIFY(!w->Loading());
        w->Refresh();
    }

    // Each line of the list as "kind base code type package".
    std::vector<std::string> Listed() const {
        std::vector<std::string> out;
        const MatchesModel& m = w->Model();
        for (int i = 0; i < m.rowCount(); ++i) {
            QStringList cells;
            for (auto c : {MatchesModel::Kind, MatchesModel::Base, MatchesModel::Code,
                           MatchesModel::Type, MatchesModel::Package})
                cells << m.Text(i, c);
            out.push_back(cells.join(' ').toStdString());
        }
        return out;
    }

    MatchesWindow* w = nullptr;
};

TEST_F(MatchesWindowTest, ExactBeforeSimilarAcrossBasesAndAFailedBaseReported) {
    TypeCode("ZF");
    EXPECT_EQ(Listed(), (std::vector<std::string>{
                            "точный One ZF ZTX1 SOT-323",
                            "похожий One 2F BC850B SOT-23",
                            "похожий Two 2F MMBT2907A SOT-23",
                            "похожий Two 2f LOWER SOD-123",
                        }));
    // The missing base is named in the window; the others were searched all the same.
    EXPECT_TRUE(w->Status->text().contains(QStringLiteral("Gone")))
        << w->Status->text().toStdString();

    TypeCode("2F");
    EXPECT_EQ(Listed(), (std::vector<std::string>{
                            "точный One 2F BC850B SOT-23",
                            "точный Two 2F MMBT2907A SOT-23",
                            "похожий One ZF ZTX1 SOT-323",
                            "похожий Two 2f LOWER SOD-123",
                        }));
    EXPECT_TRUE(TakeReports().empty());
}

// A NUL hides the rows after it: the base's rows before it are listed, and the window says
// why a code after it is not.
// The status and source lines keep their height while typing: a text of fewer lines would
// move the list, and a longer one move it back, at each key.
TEST_F(MatchesWindowTest, TheListStaysPutWhileTheStatusChangesItsLength) {
    w->resize(360, w->height());  // narrow, so that the longer statuses wrap
    TypeCode("ZF");
    QApplication::processEvents();
    const QRect first = w->List->geometry();
    int fewest = INT_MAX, most = 0;
    for (const char* code : {"QQQQ", "2F", "ZF", "QQQQ"}) {
        TypeCode(code);
        QApplication::processEvents();  // the layout, as the event loop runs it
        const QLabel* source = w->findChild<QLabel*>(QStringLiteral("MatchSource"));
        ASSERT_NE(source, nullptr);
        const int lines =
            w->Status->heightForWidth(w->Status->width()) + source->heightForWidth(source->width());
        fewest = std::min(fewest, lines);
        most = std::max(most, lines);
        EXPECT_EQ(w->List->geometry(), first) << code;
    }
    EXPECT_LT(fewest, most) << "every text took as many lines: nothing was tried";
}

TEST_F(MatchesWindowTest, ABaseCutShortByANulSaysSo) {
    using namespace std::string_literals;
    dir.Write("Two/Base.csv",
              "Code;Type;Maker;Pin;Package;Params\r\n2F;MMBT2907A;o;P;SOT-23;p\r\n"
              "\0\r\n7Q;AFTER;M;P;SOT-89;p\r\n"s);
    TypeCode("7Q");
    EXPECT_EQ(Listed(), std::vector<std::string>{});
    EXPECT_TRUE(w->Status->text().contains(QStringLiteral("Two: a NUL byte at offset 63")))
        << w->Status->text().toStdString();
    TypeCode("2F");
    EXPECT_EQ(Listed().size(), 3u);
}

TEST_F(MatchesWindowTest, PackageFilterNarrowsToThePackagesPresent) {
    TypeCode("2F");
    QStringList packages;
    for (int i = 0; i < w->PackageFilter->count(); ++i) packages << w->PackageFilter->itemText(i);
    EXPECT_EQ(packages.mid(1), (QStringList{"SOD-123", "SOT-23", "SOT-323"}));
    w->PackageFilter->setCurrentIndex(w->PackageFilter->findText("SOT-23"));
    emit w->PackageFilter->activated(w->PackageFilter->currentIndex());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"точный One 2F BC850B SOT-23",
                                                  "точный Two 2F MMBT2907A SOT-23"}));
    TypeCode("1A");  // the filter stays while its package is among the matches
    EXPECT_EQ(Listed(), (std::vector<std::string>{"точный One 1A BC846A SOT-23"}));
    TypeCode("7Z");  // and falls back to every package when it is not
    EXPECT_EQ(w->PackageFilter->currentIndex(), 0);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"точный Two 7Z X SOT-89"}));
}

TEST_F(MatchesWindowTest, SelectedMatchShowsItsPicturesAndEnterGoesThere) {
    TypeCode("2F");
    w->List->selectRow(1);  // Two's 2F: the fallback pictures of base Two
    EXPECT_EQ(w->PackageImage->Picture().Width(), 5);
    EXPECT_EQ(w->PinoutImage->Picture().Width(), 6);

    // Enter in the list: base Two is picked as in the base selector (saved, loaded) and
    // its row selected.
    w->List->setFocus();
    QTest::keyClick(w->List, Qt::Key_Return);
    EXPECT_EQ(form->SpisokBases->Text(), "Two");
    EXPECT_EQ(Settings().DefaultBase, "Two");
    EXPECT_NE(dir.Read("config.ini").find("DefaultBase=Two"), std::string::npos);
    EXPECT_EQ(form->Table->Row(), 2);
    EXPECT_EQ(Type(), "MMBT2907A");

    // A match in the base already shown: only the row moves.
    int& events = CountRowEvents();
    w->Refresh();
    w->GoTo(3);  // Two's 2f
    EXPECT_EQ(form->Table->Row(), 3);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(TakeReports(), (std::vector<Report>{}));
}

// A selection moving between lines with the same picture files keeps the pictures shown
// (not read again); a file replaced, or rewritten at the same size with a new time, is read
// again, and so is a file whose box was emptied meanwhile.
TEST_F(MatchesWindowTest, PictureFilesAreReadAgainOnlyWhenChangedOrGone) {
    TypeCode("2F");  // One's 2F, Two's 2F, One's ZF, Two's 2f
    TPicture& package = w->PackageImage->Picture();
    TPicture& pinout = w->PinoutImage->Picture();
    w->List->selectRow(1);  // Two's 2F: base Two's fallback pictures
    const TGraphic* packageShown = package.Graphic();
    const TGraphic* pinoutShown = pinout.Graphic();
    ASSERT_NE(packageShown, nullptr);
    ASSERT_NE(pinoutShown, nullptr);
    w->List->selectRow(3);  // Two's 2f: another package name, the same fallback files
    EXPECT_EQ(package.Graphic(), packageShown);
    EXPECT_EQ(pinout.Graphic(), pinoutShown);

    // Another size: read again while the old picture is still shown, so a new graphic.
    dir.Write("Two/Packages/Default.bmp", BitmapFile(7, 7));
    w->List->selectRow(1);
    EXPECT_NE(package.Graphic(), packageShown);
    EXPECT_EQ(package.Width(), 7);
    EXPECT_EQ(pinout.Graphic(), pinoutShown);
    // The same bytes written again with a later time.
    const std::filesystem::path pin = dir.path() + "Two/Base/Default.bmp";
    dir.Write("Two/Base/Default.bmp", BitmapFile(6, 6));
    std::filesystem::last_write_time(
        pin, std::filesystem::last_write_time(pin) + std::chrono::seconds(10));
    packageShown = package.Graphic();
    w->List->selectRow(3);
    EXPECT_NE(pinout.Graphic(), pinoutShown);
    EXPECT_EQ(pinout.Width(), 6);
    EXPECT_EQ(package.Graphic(), packageShown);

    // One has no pictures: both boxes empty; back to Two, both read again.
    w->List->selectRow(0);
    EXPECT_EQ(package.Graphic(), nullptr);
    EXPECT_EQ(pinout.Graphic(), nullptr);
    dir.Write("Two/Packages/Default.bmp", BitmapFile(8, 8));
    std::filesystem::last_write_time(
        dir.path() + "Two/Packages/Default.bmp",
        std::filesystem::last_write_time(pin) + std::chrono::seconds(10));
    w->List->selectRow(3);
    EXPECT_EQ(package.Width(), 8);
    EXPECT_EQ(pinout.Width(), 6);
    EXPECT_EQ(TakeReports(), (std::vector<Report>{}));
}

TEST_F(MatchesWindowTest, ValueCodesFollowTheBaseMatches) {
    TypeCode("104");
    // In the window's language, the rule too.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"расчёт — 104 резистор 100 кОм ",
                                                  "расчёт — 104 конденсатор 100 нФ ",
                                                  "расчёт — 104 катушка индуктивности 100 мГн "}));
    EXPECT_EQ(w->Model().Text(0, MatchesModel::Parameters), QStringLiteral("трёхзначный код"));
    const std::string before = Settings().DefaultBase;
    w->GoTo(0);  // a computed value has no row to go to
    EXPECT_EQ(Settings().DefaultBase, before);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MatchesWindowTest, AChangedFileIsReadAgain) {
    TypeCode("9Q");
    EXPECT_TRUE(Listed().empty());
    // Another size: the library reads the file again once the window asks for it anew.
    dir.Write("Two/Base.csv", Lines({"Code;Type;Maker;Pin;Package;Params", "9Q;NEW;M;P;SOT-23;p"}));
    TypeCode("9Q");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"точный Two 9Q NEW SOT-23"}));
}

TEST_F(MatchesWindowTest, PrintedFormsListedByKindWithTheirReasons) {
    TypeCode("2Ft");
    EXPECT_EQ(Listed(), (std::vector<std::string>{
                            "метки One 2F BC850B SOT-23",
                            "метки One ZF ZTX1 SOT-323",
                            "метки Two 2F MMBT2907A SOT-23",
                            "метки Two 2f LOWER SOD-123",
                        }));
    const MatchesModel& m = w->Model();
    EXPECT_EQ(m.Text(0, MatchesModel::Why),
              QStringLiteral("«t» после кода: Philips/NXP, буква завода (Малайзия)"));
    EXPECT_EQ(m.Text(1, MatchesModel::Why),
              QStringLiteral("«2» вместо «Z» на месте 1; «t» после кода: Philips/NXP, буква "
                             "завода (Малайзия)"));
    // The row's tooltip says the same; the status line counts the kinds.
    EXPECT_EQ(m.data(m.index(0, MatchesModel::Code), Qt::ToolTipRole).toString(),
              m.Text(0, MatchesModel::Why));
    EXPECT_TRUE(w->Status->text().contains(QStringLiteral("с метками производителя: 4")))
        << w->Status->text().toStdString();

    // The package filter by another name of the outline, and the lead count.
    w->PackageFilter->setEditText(QStringLiteral("TO-236AB"));
    emit w->PackageFilter->lineEdit()->textEdited(w->PackageFilter->currentText());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"метки One 2F BC850B SOT-23",
                                                  "метки Two 2F MMBT2907A SOT-23"}));
    EXPECT_EQ(w->PackageFilter->currentText(), QStringLiteral("TO-236AB"));
    w->PackageFilter->setEditText(QString());
    emit w->PackageFilter->lineEdit()->textEdited(QString());
    // SOD-123 is in no outline of the table: its lead count is unknown, so it is left out.
    w->PinsFilter->setCurrentIndex(w->PinsFilter->findText(QStringLiteral("3")));
    emit w->PinsFilter->activated(w->PinsFilter->currentIndex());
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"метки One 2F BC850B SOT-23", "метки One ZF ZTX1 SOT-323",
                                        "метки Two 2F MMBT2907A SOT-23"}));
    EXPECT_TRUE(TakeReports().empty());
}

// Many codes starting alike: the list holds at most kShownPerKind of them and says so,
// and the exact match stays first.
TEST_F(MatchesTest, ALongTailIsCappedAndCounted) {
    std::vector<std::string> lines = {"Code;Type", "7;EXACT"};
    for (int i = 0; i < 250; ++i) lines.push_back("7" + std::to_string(i) + ";T");
    std::string base;
    for (const std::string& l : lines) base += l + "\r\n";
    dir.Write("config.ini", ConfigIni({}, {"a=One"}, {}));
    dir.Write("One/Base.csv", base);
    Start();
    form->ShowMatches();
    MatchesWindow* w = form->Matches();
    QTest::keyClicks(w->CodeBox, "7");
    QTRY_VERIFY(!w->Loading());
    w->Refresh();
    EXPECT_EQ(w->Model().Text(0, MatchesModel::Type), QStringLiteral("EXACT"));
    EXPECT_EQ(w->Model().rowCount(), 1 + int(MatchesWindow::kShownPerKind));
    EXPECT_EQ(w->Result().found[size_t(MatchKind::Start)], 250u);
    EXPECT_TRUE(w->Status->text().contains(QStringLiteral("начало — первые 200 из 250")))
        << w->Status->text().toStdString();
}

TEST_F(MatchesWindowTest, KeysAsANewUserTriesThem) {
    // It opens with the code last searched in the main window.
    w->close();
    ShowActive();
    Search("1A");
    form->ShowMatches();
    EXPECT_EQ(w->CodeBox->text(), QStringLiteral("1A"));
    QTRY_VERIFY(!w->Loading());
    w->Refresh();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"точный One 1A BC846A SOT-23"}));
    // ... once: what the user types there afterwards stays when the window is opened again.
    TypeCode("2F");
    form->ShowMatches();
    EXPECT_EQ(w->CodeBox->text(), QStringLiteral("2F"));

    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->CodeBox->setFocus();
    QTest::keyClick(w->CodeBox, Qt::Key_Down);  // into the list
    EXPECT_TRUE(w->List->hasFocus());
    EXPECT_EQ(w->List->currentIndex().row(), 0);

    // Ctrl+C: the selected rows, tab-separated, in the command line's column order.
    w->List->selectionModel()->clearSelection();
    w->List->selectRow(0);
    w->List->selectionModel()->select(w->Model().index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keySequence(w->List, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("One\t2F\tBC850B\tNXP\tNPN\tSOT-23\tp1\tточный\tточно\n"
                             "Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\tp5\tточный\tточно\n"));

    // Enter goes to the row and brings the main window forward, active.
    w->List->setFocus();
    w->List->setCurrentIndex(w->Model().index(0, 0));
    QTest::keyClick(w->List, Qt::Key_Return);
    EXPECT_EQ(Type(), "BC850B");
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form.get()));

    // Ctrl+C in the main table: its current row.
    QTest::keySequence(form->Table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("2F\tBC850B\tNXP\tNPN\tSOT-23\tp1\n"));

    // Esc closes the matches window.
    form->ShowMatches();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->CodeBox, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MatchesWindowTest, ColumnsAreAsWideAsWhatTheyShow) {
    TypeCode("104");
    const QString value = w->Model().Text(0, MatchesModel::Type);
    EXPECT_EQ(value, QStringLiteral("резистор 100 кОм"));
    for (int c = 0; c < MatchesModel::ColumnCount; ++c) {
        const int need = w->List->fontMetrics().horizontalAdvance(
            w->Model().Text(0, static_cast<MatchesModel::Column>(c)));
        EXPECT_GE(w->List->horizontalHeader()->sectionSize(c), need) << c;
    }
}

TEST_F(MatchesTest, CyrillicLookAlikesInAUtf8BaseAsInACp1251One) {
    dir.Write("config.ini", ConfigIni({}, {"a=Win", "b=Utf"}, {}));
    dir.Write("Win/Base.csv", Lines({"Code;Type", Cp("Ж2;W")}));
    dir.Write("Utf/Base.csv", "\xEF\xBB\xBF" + Lines({"Code;Type", "Ж1;U"}));
    Start();
    form->ShowMatches();
    MatchesWindow* w = form->Matches();
    for (const char* typed : {"ж2", "ж1"}) {
        w->CodeBox->setText(QString::fromUtf8(typed));  // typed on a Russian keyboard
        emit w->CodeBox->textEdited(w->CodeBox->text());
        QTRY_VERIFY(!w->Loading());
        w->Refresh();
        ASSERT_EQ(w->Model().rowCount(), 1) << typed;
        EXPECT_EQ(w->Model().Text(0, MatchesModel::Kind), QStringLiteral("похожий")) << typed;
    }
}

// A code search that finds nothing keeps the selection, as always, and says so without a
// box: the box tinted until the next key.
TEST_F(MatchesTest, AMissIsShownUntilTheNextKey) {
    dir.Write("config.ini", ConfigIni({}, {"Base1=Base1"}, {}));
    dir.Write("Base1/Base.csv", Lines({"Code;Type", "A;1", "B;2"}));
    Start();
    ShowActive();
    Search("B");
    EXPECT_EQ(form->MissCue(), nullptr);
    const QColor plain = form->SMD->palette().color(QPalette::Base);
    Search("nothing");
    EXPECT_EQ(Type(), "2");  // the previous part stays selected
    EXPECT_EQ(form->MissCue(), form->SMD);
    EXPECT_NE(form->SMD->palette().color(QPalette::Base), plain);
    EXPECT_TRUE(TakeReports().empty());  // no box
    QTest::keyClick(form->SMD, Qt::Key_N);
    EXPECT_EQ(form->MissCue(), nullptr);
    EXPECT_EQ(form->SMD->palette().color(QPalette::Base), plain);
    // A miss by type too; a hit afterwards ends it.
    form->SMDTYPE->setText(QStringLiteral("9"));
    Guarded([this] { form->poisktypeClick(); });
    EXPECT_EQ(form->MissCue(), form->SMDTYPE);
    Search("A");
    EXPECT_EQ(form->MissCue(), nullptr);
    EXPECT_EQ(Type(), "1");
}

TEST_F(MatchesTest, AnErrorInTheWindowsHandlersIsShownNotThrownThroughQt) {
    if (kAddressSanitizer || kThreadSanitizer)
        GTEST_SKIP() << "the sanitizer reserves more than the limit allows";
    // Every line of Big holds a part type of its own that starts with "T": the search by
    // type needs a table of those types, more than the memory left once the process may
    // grow no further. The window shows the small base, so that what it freed leaves no
    // room for it.
    std::string big = "Code;Type\r\n";
    for (int i = 0; i < 1000000; ++i) big += "1;T" + std::to_string(i) + "\r\n";
    dir.Write("config.ini", ConfigIni({"DefaultBase=Small"}, {"a=Small", "b=Big"}, {}));
    dir.Write("Small/Base.csv", Lines({"Code;Type", "2;T"}));
    dir.Write("Big/Base.csv", big);
    big.clear();
    big.shrink_to_fit();
    Start();
    form->ShowMatches();
    MatchesWindow* w = form->Matches();
    ASSERT_NE(w, nullptr);
    QTRY_VERIFY(!w->Loading());
    TakeReports();

    const ChildEnd end = RunInChild(
        [&] {
            rlimit was{};
            ::getrlimit(RLIMIT_AS, &was);
            rlimit tight = was;
            tight.rlim_cur = static_cast<rlim_t>(StatusKilobytes("VmSize:")) * 1024;
            ::setrlimit(RLIMIT_AS, &tight);
            QTest::keyClicks(w->TypeBox, QStringLiteral("T"));
            ::setrlimit(RLIMIT_AS, &was);
            EXPECT_EQ(TakeReports(), (std::vector<Report>{{Report::Error, "Out of memory."}}));
        },
        false);
    EXPECT_EQ(end, ChildEnd::Passed);
}

TEST_F(MatchesWindowTest, TypingSearchesTheBasesHeldWithoutAskingForTheirFilesAgain) {
    TypeCode("2F");
    ASSERT_EQ(Listed().size(), 4u);
    // Gone meanwhile: typing still searches what the window holds; coming back to the
    // window asks for the files again.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(NativePath(dir.path() + "Two\\Base.csv"))));
    w->CodeBox->clear();
    QTest::keyClicks(w->CodeBox, QStringLiteral("2F"));
    EXPECT_EQ(Listed().size(), 4u);
    w->Refresh();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"точный One 2F BC850B SOT-23",
                                                  "похожий One ZF ZTX1 SOT-323"}));
}

TEST_F(MatchesWindowTest, ABaseHeldIsNotReadAgainInAnyLetterCase) {
    TypeCode("2F");
    const std::shared_ptr<const IndexedBase> two = Library().Held(BaseFilePath("Two"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(Library().Held(BaseFilePath("TWO")), two) << "the same file in capitals";
    EXPECT_EQ(Library().Request(BaseFilePath("two"))->Base(), two);
    // Going to a match of base Two: the main window shows the table the library holds.
    w->GoTo(1);
    EXPECT_EQ(form->SpisokBases->Text(), "Two");
    EXPECT_EQ(form->Table->Cells(), &two->Table());
    EXPECT_EQ(form->CurrentIndexed(), two.get());
}

TEST_F(MatchesTest, Utf8BaseIsShownSearchedAndOpenedAsTheUserReadsIt) {
    dir.Write("config.ini", ConfigIni({}, {"Base1=Base1"}, {"Site=https://s/?q=%Find%"}));
    dir.Write("Base1/Base.csv",
              "\xEF\xBB\xBF" + Lines({"Код;Тип;Производитель;Цоколевка;Корпус", "Д1;Диод;М;P;K",
                                      "R1;10 Ω;М;P;K", "Д2;Стабилитрон;М;P;K"}));
    dir.Write("PDF/Диод.pdf", "%PDF");
    Start();
    EXPECT_TRUE(TakeReports().empty());
    TStringGrid& t = *form->Table;
    EXPECT_EQ(t.ScreenCell(t.Cell(0, 0)), QStringLiteral("Код"));  // the mark is not shown
    EXPECT_EQ(t.ScreenCell(t.Cell(1, 2)), QString::fromUtf8("10 Ω"));
    // Columns are as wide as the characters, not as the bytes.
    EXPECT_EQ(t.ColWidth(1), t.TextWidth(t.Cell(1, 3)) + 7);
    EXPECT_LT(t.TextWidth(t.Cell(1, 3)),
              QFontMetrics(t.font()).horizontalAdvance(ToUnicode(t.Cell(1, 3))));

    form->SMD->setText(QStringLiteral("Д2"));
    Guarded([this] { form->poiskcodeClick(); });
    EXPECT_EQ(t.Row(), 3);
    form->SMDTYPE->setText(QStringLiteral("Диод"));
    Guarded([this] { form->poisktypeClick(); });
    EXPECT_EQ(t.Row(), 1);

    Guarded([this] { form->OpenPDFClick(); });
    Guarded([this] { form->BFindClick(); });
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[0], DataFolder() + "PDF\\" + Cp("Диод") + ".pdf");
    EXPECT_EQ(shell.opened[1], std::string("https://s/?q=%D0%94%D0%B8%D0%BE%D0%B4"));
    EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace kx::test
