// Start-up, loading, searching, base switching, datasheet and web search, row pictures:
// end to end through the window, on data folders made by the tests.
#include "app_fixture.h"

#include "app/guard.h"
#include "config/settings.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "widgets/drop_down_list.h"
#include "widgets/edit_box.h"
#include "widgets/image_view.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace kx::test {
namespace {

const std::string kHeader = "Code;Type;Maker;Pin;Package";

std::string Base(int parts, const std::string& tag = "P") {
    std::string out = kHeader + "\r\n";
    for (int i = 1; i <= parts; ++i)
        out += tag + std::to_string(i) + ";T" + std::to_string(i) + ";M;Pin;Pkg\r\n";
    return out;
}

std::vector<std::string> Row(const TStringGrid& grid, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < grid.ColCount(); ++c) out.emplace_back(grid.Cell(c, row));
    return out;
}

bool AllCellsEmpty(const TStringGrid& grid) {
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            if (!grid.Cell(c, r).empty()) return false;
    return true;
}

class HandlersTest : public AppTest {
protected:
    // Loads another base of the same data folder, as picking it would.
    void Load(const std::string& base) {
        Settings().DefaultBase = base;
        Guarded([this] { form->LoadClick(); });
    }
    void Run(void (TForm1::*handler)()) {
        Guarded([this, handler] { (form.get()->*handler)(); });
    }
    int Width(TImageView* box) { return box->Picture().Width(); }
};

TEST_F(HandlersTest, FirstStartInAnEmptyFolderReportsTwiceAndOpensEmpty) {
    Start();
    EXPECT_EQ(TakeReports(),
              (std::vector<Report>{
                  {Report::Message, Cp("Создан конфиг для программы")},
                  {Report::Message, Cp("Где файл \"Base.csv\" ?, забыл положить!!!")},
              }));
    EXPECT_TRUE(FileExists(ConfigPath()));
    EXPECT_TRUE(AllCellsEmpty(*form->Table));
    EXPECT_EQ(form->SpisokBases->ItemIndex(), 0);
}

TEST_F(HandlersTest, CompleteFolderStartsSilentlyWithTheFirstPartShown) {
    dir.Write("config.ini", ConfigIni({"DefaultGif=Default.bmp"}, {"Base1=Base1"}, {}));
    dir.Write("Base1/Base.csv", Base(3));
    dir.Write("Base1/Packages/Default.bmp", BitmapFile(3, 3));
    dir.Write("Base1/Base/Default.bmp", BitmapFile(4, 4));
    Start();
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(form->Table->RowCount(), 4);
    EXPECT_EQ(form->Table->Row(), 1);
    EXPECT_EQ(Row(*form->Table, 1), (std::vector<std::string>{"P1", "T1", "M", "Pin", "Pkg"}));
    EXPECT_EQ(Width(form->Image1), 3);
    EXPECT_EQ(Width(form->Image2), 4);
    EXPECT_EQ(form->SpisokBases->ItemIndex(), 0);
}

TEST_F(HandlersTest, BadDefaultSearchStopsStartUpAfterTheSiteList) {
    dir.Write("config.ini",
              ConfigIni({"DefaultSearch=abc", "DefaultGif=Other.bmp"}, {"Base1=Base1"},
                        {"One=http://one/%Find%", "Two=http://two/%Find%"}));
    dir.Write("Base1/Base.csv", Base(3));
    Start();
    EXPECT_EQ(TakeReports(),
              (std::vector<Report>{{Report::Error, "'abc' is not a valid integer value."}}));
    EXPECT_EQ(form->FindSpisok->ItemCount(), 2);
    EXPECT_EQ(form->FindSpisok->ItemIndex(), -1);
    EXPECT_EQ(Settings().DefaultGif, "Default.gif");
    EXPECT_EQ(form->SpisokBases->ItemCount(), 0);
    EXPECT_TRUE(AllCellsEmpty(*form->Table));
}

TEST_F(HandlersTest, LoadingReplacesCellsRowsAndSelection) {
    dir.Write("config.ini", ConfigIni({}, {}, {}));
    dir.Write("Six/Base.csv", kHeader + ";Params\r\nA;B;C;D;E;F\r\nA2;B2;C2;D2;E2;F2\r\n");
    dir.Write("Four/Base.csv", kHeader + ";Params\r\nW;X;Y;Z\r\nW2;X2;Y2;Z2\r\nW3;X3\r\n");
    dir.Write("Big/Base.csv", Base(499));
    dir.Write("Small/Base.csv", Base(19, "S"));
    dir.Write("Pair/Base.csv", Base(1, "Q"));
    Start();
    TakeReports();
    TStringGrid& t = *form->Table;
    int& events = CountRowEvents();

    Load("Six");
    Load("Four");  // the parts' missing fields show empty, not the previous base's
    EXPECT_EQ(t.ColCount(), 6);
    EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"W", "X", "Y", "Z", "", ""}));
    EXPECT_EQ(Row(t, 3), (std::vector<std::string>{"W3", "X3", "", "", "", ""}));

    Load("Big");
    events = 0;
    Load("Small");
    EXPECT_EQ(t.RowCount(), 20);
    EXPECT_EQ(t.Row(), 1);
    EXPECT_EQ(events, 2);  // row 2, then row 1
    EXPECT_EQ(t.Cell(0, 19), "S19");

    events = 0;
    Load("Pair");  // two rows: the selection is not touched, no event
    EXPECT_EQ(events, 0);
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Row(), 1);
    EXPECT_EQ(t.FixedRows(), 1);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(HandlersTest, SingleLineAndEmptyBasesGiveUpTheHeaderRowForGood) {
    dir.Write("config.ini", ConfigIni({}, {}, {}));
    dir.Write("Head/Base.csv", kHeader + "\r\n");
    dir.Write("Empty/Base.csv", "");
    dir.Write("Small/Base.csv", Base(4));
    Start();
    TakeReports();
    TStringGrid& t = *form->Table;

    Load("Head");
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.FixedRows(), 0);
    EXPECT_EQ(t.Cell(0, 0), "Code");
    Load("Small");
    EXPECT_EQ(t.RowCount(), 5);
    EXPECT_EQ(t.FixedRows(), 0);  // the header line is an ordinary row from now on
    EXPECT_TRUE(TakeReports().empty());

    Load("Empty");
    EXPECT_EQ(TakeReports(),
              (std::vector<Report>{{Report::Error, "List index out of bounds (0)"}}));
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_TRUE(AllCellsEmpty(t));

    Load("Missing");  // the cells are emptied; the counts stay
    EXPECT_EQ(
        TakeReports(),
        (std::vector<Report>{{Report::Message, Cp("Где файл \"Base.csv\" ?, забыл положить!!!")}}));
}

TEST_F(HandlersTest, ColumnsAreAsWideAsTheirWidestTextPlusSeven) {
    dir.Write("config.ini", ConfigIni({}, {"B=Base1"}, {}));
    dir.Write("Base1/Base.csv",
              Cp("Code;Тип;;Pin\r\nWWWWWWWW;i;;\r\nx;Длинное название;;p\r\n;;\r\n"));
    Start();
    TStringGrid& t = *form->Table;
    ASSERT_EQ(t.ColCount(), 4);
    for (int c = 0; c < t.ColCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < t.RowCount(); ++r) widest = std::max(widest, t.TextWidth(t.Cell(c, r)));
        EXPECT_EQ(t.ColWidth(c), widest + 7) << "column " << c;
    }
    EXPECT_EQ(t.ColWidth(2), 7);  // all empty
    EXPECT_GT(t.ColWidth(0), t.TextWidth("Code") + 7);
}

TEST_F(HandlersTest, SearchesSelectTheFirstByteEqualRowAndEmptyTheBox) {
    dir.Write("config.ini", ConfigIni({}, {"B=Base1"}, {}));
    dir.Write("Base1/Base.csv", Lines({kHeader, "A1;BC847;NXP;P;K", "B2;BC857;NXP;P;K",
                                       "A1;DUP;X;P;K", "BC817;T4;X;P;K"}));
    Start();
    ShowActive();
    TStringGrid& t = *form->Table;
    int& events = CountRowEvents();
    const struct {
        bool byType;
        const char* text;
        int from, want, wantEvents;
    } cases[] = {
        {false, "B2", 1, 2, 1},   {false, "b2", 1, 1, 0},  // letter case counts
        {false, "A1", 2, 1, 1},   {false, "A1", 1, 1, 0},  // the upper duplicate; no move, no event
        {false, "A1 ", 4, 4, 0},  {false, "Code", 1, 0, 1},  // a stray space; the header caption
        {true, "BC857", 1, 2, 1}, {true, "BC817", 1, 1, 0},  // a type only in column 0 is no type
        {true, "Type", 3, 0, 1},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.byType ? "type " : "code ") + c.text;
        t.SetRow(c.from);
        form->poiskcode->setFocus();
        events = 0;
        TEdit* box = c.byType ? form->SMDTYPE : form->SMD;
        box->setText(QString::fromUtf8(c.text));
        (c.byType ? form->poisktype : form->poiskcode)->click();
        EXPECT_EQ(t.Row(), c.want) << label;
        EXPECT_EQ(events, c.wantEvents) << label;
        EXPECT_TRUE(box->text().isEmpty()) << label;
        EXPECT_TRUE(t.hasFocus()) << label;
    }
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(HandlersTest, EnterInAnEditBoxSearchesAndStillReachesTheBox) {
    dir.Write("config.ini", ConfigIni({}, {"B=Base1"}, {}));
    dir.Write("Base1/Base.csv",
              Lines({kHeader, "A1;BC847;N;P;K", "B2;BC857;N;P;K", "C3;BC817;N;P;K"}));
    Start();
    ShowActive();
    for (TEdit* box : {form->SMD, form->SMDTYPE}) {
        const bool byType = box == form->SMDTYPE;
        form->Table->SetRow(1);
        box->setFocus();
        QSignalSpy returned(box, &QLineEdit::returnPressed);
        QTest::keyClicks(box, byType ? "BC817" : "B2");
        EXPECT_EQ(box->text(), byType ? "BC817" : "B2");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(form->Table->Row(), byType ? 3 : 2);
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_TRUE(form->Table->hasFocus());
        EXPECT_EQ(returned.count(), 1);  // the box still saw the Enter
    }
}

TEST_F(HandlersTest, SitePresetFollowsDefaultSearch) {
    const struct {
        const char* value;
        int want;
    } cases[] = {{"1", 0}, {"2", 1}, {"7", 1}, {"0", 0}, {"-5", 0}, {" $2", 1}};
    for (const auto& c : cases) {
        dir.Write("config.ini", ConfigIni({std::string("DefaultSearch=") + c.value}, {"B=Base1"},
                                          {"First=http://a/%Find%", "Second=http://b/%Find%"}));
        Start();
        EXPECT_EQ(form->FindSpisok->ItemIndex(), c.want) << c.value;
        EXPECT_EQ(form->FindSpisok->Text(), c.want == 0 ? "First" : "Second") << c.value;
    }
}

TEST_F(HandlersTest, DefaultBaseIsMatchedWithoutLetterCase) {
    dir.Write("config.ini", ConfigIni({"DefaultBase=base2"}, {"A=Base1", "B=Base2"}, {}));
    dir.Write("Base2/Base.csv", Base(3, "Two"));
    Start();
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(form->SpisokBases->ItemIndex(), 1);
    EXPECT_EQ(form->SpisokBases->Text(), "Base2");
    EXPECT_EQ(form->Table->Cell(0, 1), "Two1");

    dir.Write("config.ini", ConfigIni({"DefaultBase=Base3"}, {"A=Base1", "B=Base2"}, {}));
    dir.Write("Base3/Base.csv", Base(3, "Three"));
    Start();  // not in the list: nothing selected, the base loads all the same
    EXPECT_EQ(form->SpisokBases->ItemIndex(), -1);
    EXPECT_EQ(form->Table->Cell(0, 1), "Three1");
}

TEST_F(HandlersTest, TypingInTheBaseListSwitchesSavesAndReloads) {
    dir.Write("config.ini",
              "; keep me\r\n" + ConfigIni({"DefaultBase=Alpha"}, {"A=Alpha", "B=Beta"}, {}));
    dir.Write("Alpha/Base.csv", Base(3, "Alpha"));
    dir.Write("Beta/Base.csv", Base(3, "Beta"));
    Start();
    ShowActive();
    TDropDownList& list = *form->SpisokBases;
    int64_t now = 10000;
    list.Clock = [&now] { return now; };
    list.setFocus();

    QTest::keyClick(&list, Qt::Key_B, Qt::NoModifier);  // lower case finds "Beta"
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(Settings().DefaultBase, "Beta");
    EXPECT_EQ(form->Table->Cell(0, 1), "Beta1");
    const std::string saved = dir.Read("config.ini");
    EXPECT_NE(saved.find("DefaultBase=Beta"), std::string::npos) << saved;
    EXPECT_EQ(saved.rfind("; keep me\r\n", 0), 0u) << saved;

    now += 1000;
    QTest::keyClick(&list, Qt::Key_Z);  // no base begins with it
    EXPECT_EQ(list.ItemIndex(), 1);

    dir.Write("Beta/Base.csv", Base(3, "Changed"));
    QTest::keyClick(&list, Qt::Key_Backspace);  // reloads the same base
    EXPECT_EQ(form->Table->Cell(0, 1), "Changed1");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(HandlersTest, AnEmptyBaseNameLoadsFromTheDataFolderItself) {
    dir.Write("config.ini", ConfigIni({"DefaultBase=Base1"}, {"A=Base1", "E="}, {}));
    dir.Write("Base1/Base.csv", Base(3, "One"));
    dir.Write("Base.csv", Base(3, "Root"));
    Start();
    ASSERT_EQ(form->SpisokBases->ItemCount(), 2);
    EXPECT_EQ(form->SpisokBases->Item(1), "");
    form->SpisokBases->SetItemIndex(1);
    Run(&TForm1::SpisokBasesChange);
    EXPECT_EQ(Settings().DefaultBase, "");
    EXPECT_EQ(form->Table->Cell(0, 1), "Root1");
    EXPECT_NE(dir.Read("config.ini").find("DefaultBase=\r\n"), std::string::npos);
}

TEST_F(HandlersTest, WebSearchAndDatasheetTargets) {
    dir.Write("config.ini", ConfigIni({"DefaultSearch=1"}, {"B=Base1"},
                                      {"Twice=http://s/?a=%Find%&b=%Find%",
                                       "Lower=http://s/?q=%find%", "Empty="}));
    dir.Write("Base1/Base.csv", Lines({kHeader, "A1;BC847;N;P;K", "A2;;N;P;K", "A3;NOPE;N;P;K"}));
    dir.Write("PDF/BC847.pdf", "%PDF");
    dir.Write("PDF/.pdf", "%PDF");
    Start();
    const std::string noTemplate = Cp("нет значения поисковой строки");
    const std::string noPlaceholder = Cp("нет значения для замены в поисковой строке");
    const std::string noDatasheet = Cp("нет нужного datasheet");
    const std::string pdf = DataFolder() + "PDF\\";
    const struct {
        void (TForm1::*handler)();
        int site, row;
        std::string opened, message;
    } cases[] = {
        {&TForm1::BFindClick, 0, 1, "http://s/?a=BC847&b=BC847", ""},
        {&TForm1::BFindClick, 0, 2, "http://s/?a=&b=", ""},  // empty type: placeholders removed
        {&TForm1::BFindClick, 1, 1, "", noPlaceholder},      // lower-case placeholder is none
        {&TForm1::BFindClick, 2, 1, "", noTemplate},
        {&TForm1::BFindClick, -1, 1, "", noTemplate},
        {&TForm1::OpenPDFClick, 0, 1, pdf + "BC847.pdf", ""},
        {&TForm1::OpenPDFClick, 0, 2, pdf + ".pdf", ""},
        {&TForm1::OpenPDFClick, 0, 3, "", noDatasheet},
    };
    for (const auto& c : cases) {
        shell.opened.clear();
        form->FindSpisok->SetItemIndex(c.site);
        form->Table->SetRow(c.row);
        TakeReports();
        Run(c.handler);
        const std::string where =
            "site " + std::to_string(c.site) + " row " + std::to_string(c.row);
        const std::vector<std::string> wantOpened =
            c.opened.empty() ? std::vector<std::string>() : std::vector<std::string>(1, c.opened);
        const std::vector<Report> wantReports =
            c.message.empty() ? std::vector<Report>()
                              : std::vector<Report>(1, Report{Report::Message, c.message});
        EXPECT_EQ(shell.opened, wantOpened) << where;
        EXPECT_EQ(TakeReports(), wantReports) << where;
    }
}

TEST_F(HandlersTest, RowPicturesFallBackAndAFailedPackageLeavesThePinOut) {
    dir.Write("config.ini", ConfigIni({"DefaultGif=Default.bmp"}, {"B=Base1"}, {}));
    dir.Write("Base1/Base.csv", Lines({kHeader, "C1;T1;M;NoPin;NoPkg", "C2;T2;M;NoPin;NoPkg",
                                       "C3;T3;M;NoPin;BadPkg", "C4;T4;M;BadPin;NoPkg"}));
    dir.Write("Base1/Packages/Default.bmp", BitmapFile(3, 3));
    dir.Write("Base1/Packages/BadPkg.gif", "not a picture");
    dir.Write("Base1/Base/Default.bmp", BitmapFile(4, 4));
    dir.Write("Base1/Base/BadPin.gif", "not a picture");
    dir.Write("Base1/Default.bmp", BitmapFile(5, 5));
    Start();
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(Settings().CorpusImage, "Packages\\");  // the separator is added once, for the run
    EXPECT_EQ(Settings().CokolImage, "Base\\");
    TStringGrid& t = *form->Table;
    EXPECT_EQ(Width(form->Image1), 3);
    EXPECT_EQ(Width(form->Image2), 4);

    QFile::remove(QString::fromStdString(dir.path() + "Base1/Base/Default.bmp"));
    t.SetRow(3);  // the package fails: the error box, and the pin-out is not looked at
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, Report::Error);
    EXPECT_EQ(Width(form->Image1), 3);
    EXPECT_EQ(Width(form->Image2), 4);

    t.SetRow(4);  // the pin-out's own file exists and fails
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, Report::Error);

    t.SetRow(1);  // the pin-out folder lost its fallback: the base's own one
    EXPECT_EQ(Width(form->Image2), 5);
    QFile::remove(QString::fromStdString(dir.path() + "Base1/Default.bmp"));
    QFile::remove(QString::fromStdString(dir.path() + "Base1/Packages/Default.bmp"));
    t.SetRow(2);  // nothing left: both boxes empty, no message
    EXPECT_EQ(Width(form->Image1), 0);
    EXPECT_EQ(Width(form->Image2), 0);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(HandlersTest, AFailingRowEventStopsTheLoadThatRaisedIt) {
    dir.Write("config.ini", ConfigIni({"DefaultGif=Default.bmp"}, {"B=Base1"}, {}));
    dir.Write("Base1/Base.csv", Lines({kHeader, "C1;T1;M;NoPin;NoPkg", "C2;T2;M;NoPin;BadPkg"}));
    dir.Write("Base1/Packages/BadPkg.gif", "not a picture");
    Start();
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, Report::Error);
    EXPECT_EQ(form->Table->Row(), 2);  // selecting row 1 never ran
}

}  // namespace
}  // namespace kx::test
