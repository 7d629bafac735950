// The language the program speaks: the rule that picks it, --lang on the command line and for
// the window, the executable under each kind of locale, and the windows in English.
#include "app_fixture.h"

#include "app/guard.h"
#include "app/matches_window.h"
#include "app/terminal.h"
#include "app/ui_language.h"
#include "pictures/all/formats.h"
#include "platform/cp1251.h"
#include "widgets/edit_box.h"
#include "widgets/glyph_button.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

TEST(LanguageRule, PicksRussianOnlyForARussianDesktopUnlessTold) {
    const std::optional<Language> none;
    const struct {
        const char* what;
        QStringList ui;  // QLocale::system().uiLanguages(), as Qt reports them
        const char* locale;
        std::optional<Language> option;
        Language want;
    } cases[] = {
        {"LANG=ru_RU.UTF-8", {"ru-RU", "ru-Cyrl-RU", "ru"}, "ru_RU", none, Language::Russian},
        {"LANG=ru_UA.UTF-8", {"ru-UA", "ru-Cyrl-UA", "ru"}, "ru_UA", none, Language::Russian},
        {"LANG=en_US.UTF-8", {"en-US", "en-Latn-US", "en"}, "en_US", none, Language::English},
        {"LANG=de_DE.UTF-8", {"de-DE", "de-Latn-DE", "de"}, "de_DE", none, Language::English},
        {"LANG=uk_UA.UTF-8", {"uk-UA", "uk-Cyrl-UA", "uk"}, "uk_UA", none, Language::English},
        {"LANG=C", {"C"}, "C", none, Language::English},
        {"nothing set", {}, "C", none, Language::English},
        {"LANGUAGE=ru:en over LANG=de",
         {"ru", "ru-Cyrl-RU", "ru-RU", "en"},
         "ru_RU",
         none,
         Language::Russian},
        {"LANGUAGE=en over LANG=ru",
         {"en", "en-Latn-US", "en-US"},
         "en_US",
         none,
         Language::English},
        {"LANGUAGE=de:ru: the first counts", {"de", "ru"}, "de_DE", none, Language::English},
        // gettext ignores LANGUAGE under the C locale; so does the program.
        {"LANGUAGE=ru with LANG=C", {"ru", "ru-Cyrl-RU", "ru-RU"}, "C", none, Language::English},
        {"--lang en on a Russian desktop",
         {"ru-RU"},
         "ru_RU",
         Language::English,
         Language::English},
        {"--lang ru under C", {"C"}, "C", Language::Russian, Language::Russian},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLanguage(c.ui, QString::fromLatin1(c.locale), c.option), c.want) << c.what;
}

TEST(LanguageRule, ReadsLangInEitherFormAndRefusesOtherLanguages) {
    const struct {
        std::vector<const char*> args;
        std::optional<std::string> option;
        std::optional<Language> parsed;
        bool commandLine;                 // what WantsCommandLine says
        std::optional<std::string> data;  // what WindowDataOption says
    } cases[] = {
        {{}, std::nullopt, std::nullopt, false, std::nullopt},
        {{"--lang", "en"}, "en", Language::English, false, std::nullopt},
        {{"--lang=RU"}, "RU", Language::Russian, false, std::nullopt},
        {{"--lang", "en", "--data", "/d"}, "en", Language::English, false, "/d"},
        {{"--data=/d", "--lang=ru"}, "ru", Language::Russian, false, "/d"},
        {{"--lang", "en", "--find", "2F"}, "en", Language::English, true, std::nullopt},
        {{"--find", "2F", "--lang=ru"}, "ru", Language::Russian, true, std::nullopt},
        // Not a language: the command line refuses it.
        {{"--lang", "de"}, "de", std::nullopt, true, std::nullopt},
        {{"--lang"}, "", std::nullopt, true, std::nullopt},
        {{"--lang="}, "", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"Kodarix"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int argc = static_cast<int>(argv.size());
        std::string what;
        for (const char* a : c.args) what += std::string(a) + " ";
        SCOPED_TRACE(what);
        const std::optional<std::string> option = LangOption(argc, argv.data());
        EXPECT_EQ(option, c.option);
        EXPECT_EQ(option ? ParseLanguage(*option) : std::nullopt, c.parsed);
        EXPECT_EQ(WantsCommandLine(argc, argv.data()), c.commandLine);
        EXPECT_EQ(WindowDataOption(argc, argv.data()), c.data);
    }
}

class LanguageTest : public AppTest {
protected:
    struct Result {
        int code;
        std::string out, err;
    };
    Result Run(std::vector<const char*> args) {
        args.insert(args.begin(), "Kodarix");
        Result r;
        r.code = RunCommandLine(static_cast<int>(args.size()), args.data(), r.out, r.err);
        return r;
    }
};

// --lang speaks for the command line's own words and for the texts it passes on from below,
// and only while that run lasts.
TEST_F(LanguageTest, LangChoosesTheCommandLinesLanguageForThatRun) {
    dir.Write("config.ini", ConfigIni({}, {"a=One"}, {}));
    dir.Write("open.csv", "Code;Type\r\n\"2F;BC850B\r\n");
    const std::string data = dir.path();
    const std::string open = data + "open.csv";
    const struct {
        std::vector<const char*> args;
        int code;
        const char* says;  // in what the run printed
    } cases[] = {
        {{"--frobnicate"}, 2, "unknown option --frobnicate\nTry 'Kodarix --help'."},
        {{"--frobnicate", "--lang", "ru"}, 2, "неизвестный параметр --frobnicate"},
        {{"--lang=ru", "--help"}, 0, "Запуск: Kodarix --find КОД"},
        {{"--lang=en", "--help"}, 0, "Usage: Kodarix --find CODE"},
        {{"--lang", "de", "--help"}, 2, "--lang takes ru or en, not de"},
        // The base's error is written in Russian below the command line: English on asking.
        {{"--find", "2F", "--data", data.c_str(), "--lang", "en"}, 2, "One: no file "},
        {{"--find", "2F", "--data", data.c_str(), "--lang", "ru"}, 2, "One: нет файла "},
        // The spreadsheet reader's reasons are written in English, like the command line.
        {{"--import", open.c_str(), "--as", "New", "--data", data.c_str()},
         2,
         "line 2: a quoted field is never closed"},
        {{"--import", open.c_str(), "--as", "New", "--data", data.c_str(), "--lang=ru"},
         2,
         "строка 2: поле в кавычках не закрыто"},
        // The output's columns and match words are for programs: the same in either language.
        {{"--find", "103", "--data", data.c_str(), "--lang", "ru"},
         2,
         "base\tcode\ttype\tmanufacturer\tpin-out\tpackage\tparameters\tmatch\twhy\tsource\n-"
         "\t103\tresistor 10 k"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.code, c.code) << all;
        EXPECT_NE(all.find(c.says), std::string::npos) << "got:\n" << all << "want:\n" << c.says;
    }
    EXPECT_EQ(WindowLanguage(), Language::Russian) << "the run's language outlived it";
    EXPECT_EQ(Run({"--frobnicate"}).err,
              "Kodarix: unknown option --frobnicate\nTry 'Kodarix --help'.\n");
}

// The executable under each kind of locale, with nothing else of the test's environment.
TEST_F(LanguageTest, TheProgramFollowsTheLocaleAndLang) {
    const struct {
        QStringList env;
        QStringList args;
        bool russian;
    } cases[] = {
        {{"LANG=ru_RU.UTF-8"}, {}, true},
        {{"LANG=en_US.UTF-8"}, {}, false},
        {{"LANG=de_DE.UTF-8"}, {}, false},
        {{"LANG=C"}, {}, false},
        {{}, {}, false},
        {{"LANG=de_DE.UTF-8", "LANGUAGE=ru:en"}, {}, true},
        {{"LANG=ru_RU.UTF-8", "LANGUAGE=en"}, {}, false},
        {{"LANG=ru_RU.UTF-8", "LC_ALL=C"}, {}, false},
        {{"LANG=en_US.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"}, {}, true},
        {{"LANG=ru_RU.UTF-8"}, {"--lang", "en"}, false},
        {{"LANG=C"}, {"--lang=ru"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.env + c.args).join(QLatin1Char(' ')).toStdString());
        QProcessEnvironment env;
        for (const QString& e : c.env) env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(KODARIX_EXE), QStringList(c.args) << QStringLiteral("--bogus"));
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(err, c.russian
                           ? "Kodarix: неизвестный параметр --bogus\nСправка: 'Kodarix --help'.\n"
                           : "Kodarix: unknown option --bogus\nTry 'Kodarix --help'.\n");
    }
}

// The window made while English is spoken: its captions, the described messages, the matches
// window with its reasons; the Russian window again once the language is back.
TEST_F(LanguageTest, TheWindowsSpeakEnglishWhenAsked) {
    dir.Write("config.ini", ConfigIni({}, {"a=One", "c=Two"}, {}));
    WriteLookAlikeBases(dir);
    {
        const LanguageScope english(Language::English);
        EXPECT_EQ(WindowLanguage(), Language::English);
        Start();
        TakeReports();
        EXPECT_EQ(form->poiskcode->text(), "Find by code");
        EXPECT_EQ(form->poisktype->text(), "Find by type");
        EXPECT_EQ(form->OpenPDF->text(), "View datasheet");
        EXPECT_EQ(form->Label8->text(), "Part type");
        EXPECT_EQ(form->Label1->text(), "SMD-CODE");  // the same in both
        Guarded([this] { form->OpenPDFClick(); });
        EXPECT_EQ(TakeReports(),
                  (std::vector<Report>{{Report::Message, "no datasheet for this part"}}));

        form->ShowMatches();
        MatchesWindow* w = form->Matches();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Matches in all bases");
        QTest::keyClicks(w->CodeBox, QStringLiteral("ZF"));
        w->Refresh();
        QTRY_VERIFY(!w->Loading());
        w->Refresh();
        const MatchesModel& m = w->Model();
        EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Base");
        bool similar = false;
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.Text(r, MatchesModel::Kind) == u"similar") {
                similar = true;
                EXPECT_TRUE(m.Text(r, MatchesModel::Why).contains(u"read as"))
                    << m.Text(r, MatchesModel::Why).toStdString();
            }
        EXPECT_TRUE(similar);
        EXPECT_TRUE(w->Status->text().startsWith(u"exact: ")) << w->Status->text().toStdString();
        form.reset();
    }
    EXPECT_EQ(WindowLanguage(), Language::Russian);
    Start();
    EXPECT_EQ(form->poiskcode->text(), "Поиск по коду");
}

// The shipped sample in English, as the README shows it: the main window on its first part,
// the matches window with 1Ft typed as printed. KODARIX_ENGLISH_SCREENSHOTS=DIR saves both
// pictures there (screenshot-en.png, matches-en.png).
TEST_F(LanguageTest, TheSampleInEnglish) {
    std::filesystem::copy(KODARIX_SOURCE_DIR "/sample-data", dir.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    RegisterPictureFormats();  // the sample's pictures are GIF
    const LanguageScope english(Language::English);
    Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(692, 665);
    for (const Report& r : TakeReports()) ADD_FAILURE() << r.text;
    EXPECT_EQ(form->Label9->text(), "Search for a datasheet on the web");

    form->ShowMatches();
    MatchesWindow* w = form->Matches();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->CodeBox, QStringLiteral("1Ft"));
    w->Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!w->Loading(), 30000);
    w->Refresh();
    const MatchesModel& m = w->Model();
    ASSERT_GT(m.rowCount(), 0);
    EXPECT_EQ(m.Text(0, MatchesModel::Kind), "printed");
    EXPECT_TRUE(m.Text(0, MatchesModel::Why).startsWith(u"`t` after the code"))
        << m.Text(0, MatchesModel::Why).toStdString();
    w->List->selectRow(0);

    if (const char* shots = std::getenv("KODARIX_ENGLISH_SCREENSHOTS")) {
        const QString folder = QString::fromLocal8Bit(shots) + QLatin1Char('/');
        QTest::qWait(200);
        EXPECT_TRUE(form->grab().save(folder + QStringLiteral("screenshot-en.png")));
        w->show();
        w->raise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(folder + QStringLiteral("matches-en.png")));
    }
}

}  // namespace
}  // namespace kx::test
