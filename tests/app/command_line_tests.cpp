// The command line: its output and exit codes over a data folder made by the test, and the
// real executable answering without any display.
#include "app/photo_lookup.h"
#include "app/terminal.h"
#include "app/ui_language.h"
#include "child_process.h"
#include "config/settings.h"
#include "hostile_base.h"
#include "marking_samples.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/words.h"
#include "recording.h"

#include <kodarix/version.h>

#include <QBuffer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kx::test {
namespace {

class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() {
        SetDataFolder(other.path());  // --data must take the test's folder, not this one
        dir.Write("config.ini", "[General]\r\nSmdBase=Base.csv\r\n[Bases]\r\na=One\r\nb=Two\r\n");
        dir.Write("One/Base.csv",
                  "Code;Type;Maker;Pin;Package;Params\r\n"
                  "2F;BC850B;NXP;NPN;SOT-23;45 V\r\n"
                  "ZF;ZTX1;Zetex;NPN;SOT-323;" +
                      Cp("Диод") +
                      "\r\n"
                      "104;TAB\tBED;M;P;K;x\r\n");
        // A UTF-8 base: its text reaches the terminal unchanged.
        dir.Write("Two/Base.csv",
                  "Code;Type;Maker;Pin;Package;Params\r\n"
                  "2F;MMBT2907A;onsemi;PNP;SOT-23;60 \xCE\xA9\r\n"
                  "\xD0\x94"
                  "1;DIODE;M;P;K;\r\n");
        other.Write("config.ini", "[Bases]\r\na=Missing\r\n");
    }
    ~CommandLineTest() override { ResetSettings(); }

    struct Result {
        int code;
        std::string out, err;
    };
    Result Run(std::vector<std::string> args) {
        std::vector<const char*> argv = {"Kodarix"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        Result r;
        r.code = RunCommandLine(static_cast<int>(argv.size()), argv.data(), r.out, r.err,
                                BaseReading::Streamed, LookUpPhoto);
        return r;
    }

    TempDir dir, other;
};

const std::string kHeader =
    "base\tcode\ttype\tmanufacturer\tpin-out\tpackage\tparameters\tmatch\twhy\tsource\n";

// Lines of rows from bases without a source column: the last column, source, is empty.
std::string NoSource(const std::string& lines) {
    std::string out;
    for (const char c : lines) out += c == '\n' ? std::string("\t\n") : std::string(1, c);
    return out;
}

TEST_F(CommandLineTest, OutputAndExitCodes) {
    const std::string data = dir.path();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;  // exactly
        std::string err;  // contained in standard error ("" means: empty)
    };
    const Case cases[] = {
        {{"--find", "2F", "--data", data},
         0,
         kHeader + NoSource("One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\texact\texact\n"
                            "Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\texact\texact\n"),
         ""},
        {{"--data=" + data, "--find", "ZF", "--similar"},
         0,
         kHeader +
             NoSource(
                 "One\tZF\tZTX1\tZetex\tNPN\tSOT-323\tДиод\texact\texact\n"
                 "One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\tsimilar\t`Z` read as `2` at place 1\n"
                 "Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\tsimilar\t`Z` read as `2` at "
                 "place 1\n"),
         ""},
        {{"--find", "zf", "--data", data}, 1, kHeader, ""},  // exact only without --similar
        {{"--find", "2F", "--base", "two", "--data", data},  // the list's name in any case
         0,
         kHeader + NoSource("Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\texact\texact\n"),
         ""},
        {{"--type", "DIODE", "--data", data},
         0,
         kHeader + NoSource("Two\tД1\tDIODE\tM\tP\tK\t\texact\texact\n"),
         ""},
        {{"--find", "Д1", "--data", data},
         0,
         kHeader + NoSource("Two\tД1\tDIODE\tM\tP\tK\t\texact\texact\n"),
         ""},
        // A value code: the base row, then both readings; a tab in a field becomes a space.
        {{"--find", "104", "--data", data},
         0,
         kHeader + NoSource("One\t104\tTAB BED\tM\tP\tK\tx\texact\texact\n"
                            "-\t104\tresistor 100 kΩ\t\t\t\t3-digit code\tcomputed\t3-digit code\n"
                            "-\t104\tcapacitor 100 nF\t\t\t\t3-digit code, pF\tcomputed\t3-digit "
                            "code, pF\n"
                            "-\t104\tinductor 100 mH\t\t\t\t3-digit code, µH\tcomputed\t3-digit "
                            "code, µH\n"),
         ""},
        {{"--find", "4R7", "--data", data},  // computed values alone are no match
         1,
         kHeader + NoSource("-\t4R7\tresistor 4.7 Ω\t\t\t\tR-notation\tcomputed\tR-notation\n"
                            "-\t4R7\tinductor 4.7 µH\t\t\t\tR-notation, µH\tcomputed\tR-notation, "
                            "µH\n"),
         ""},
        // What is printed around the code, and a wildcard; the package filter by an alias.
        {{"--find", "2Ft", "--similar", "--data", data},
         0,
         kHeader +
             NoSource("One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\tprinted\t`t` after the code: "
                      "Philips/NXP plant letter (Malaysia)\n"
                      "One\tZF\tZTX1\tZetex\tNPN\tSOT-323\tДиод\tprinted\t`2` read as `Z` at place "
                      "1; `t` after the code: Philips/NXP plant letter (Malaysia)\n"
                      "Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\tprinted\t`t` after the code: "
                      "Philips/NXP plant letter (Malaysia)\n"),
         ""},
        {{"--find", "?F", "--similar", "--package", "TO-236AB", "--data", data},
         0,
         kHeader + NoSource("One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\twildcard\t`?` at place 1 "
                            "stands for `2`\n"
                            "Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\twildcard\t`?` at place "
                            "1 stands for `2`\n"),
         ""},
        {{"--find", "ZF", "--similar", "--pins", "3", "--package", "sc-70", "--data", data},
         0,
         kHeader + NoSource("One\tZF\tZTX1\tZetex\tNPN\tSOT-323\tДиод\texact\texact\n"),
         ""},
        {{"--find", "2F", "--pins", "0", "--data", data}, 2, "", "--pins needs"},
        // The same rows as CSV: quoted where a field holds a comma, tabs kept, CR LF.
        {{"--find", "104", "--base", "One", "--csv", "--data", data},
         0,
         "base,code,type,manufacturer,pin-out,package,parameters,match,why,source\r\n"
         "One,104,\"TAB\tBED\",M,P,K,x,exact,exact,\r\n"
         "-,104,resistor 100 kΩ,,,,3-digit code,computed,3-digit code,\r\n"
         "-,104,capacitor 100 nF,,,,\"3-digit code, pF\",computed,\"3-digit code, pF\",\r\n"
         "-,104,inductor 100 mH,,,,\"3-digit code, µH\",computed,\"3-digit code, µH\",\r\n",
         ""},
        {{"--import", "x.csv"}, 2, "", "--import needs --as"},
        {{"--find", "A", "--as", "B"}, 2, "", "--as and --columns go with --import"},
        {{"--import", "x.csv", "--as", "B", "--find", "A"}, 2, "", "--import takes only"},
        {{"--find", "2F", "--pins", "3x", "--data", data}, 2, "", "--pins needs"},
        // Errors: exit 2 with a message on standard error.
        {{"--find", "2F", "--data", other.path()}, 2, kHeader, "Missing"},
        {{"--find", "2F", "--base", "Nowhere", "--data", data}, 2, kHeader, "Nowhere"},
        {{"--find", "2F", "--data", data + "absent"}, 2, "", "no folder"},
        {{"--find", "2F", "--data", data + "config.ini"}, 2, "", "no folder"},  // a file
        {{"--find", "2F", "--data", data + "One"}, 2, "", "no config.ini"},
        {{"--find"}, 2, "", "--find needs a value"},
        {{"--find", ""}, 2, "", "empty"},
        {{"--find", "A", "--type", "B"}, 2, "", "one of --find, --type and --photo"},
        {{"--photo", "a.jpg", "--find", "B"}, 2, "", "one of --find, --type and --photo"},
        {{"--photo", ""}, 2, "", "file name is empty"},
        {{"--similar"}, 2, "", "nothing to search"},
        {{"--frobnicate"}, 2, "", "unknown option --frobnicate"},
        {{"--find", "A", "stray"}, 2, "", "unexpected argument stray"},
        {{"--similar=yes", "--find", "A"}, 2, "", "takes no value"},
        {{"--version"}, 0, "Kodarix " KODARIX_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << shown;
        if (c.err.empty()) EXPECT_EQ(r.err, "") << shown;
        else EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << "\ngot: " << r.err;
    }
    const Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--find CODE"), std::string::npos);
}

TEST_F(CommandLineTest, OnlyDoubleDashArgumentsLeaveTheWindow) {
    auto wants = [](std::vector<const char*> argv) {
        argv.insert(argv.begin(), "Kodarix");
        return WantsCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_FALSE(wants({}));
    EXPECT_FALSE(wants({"-platform", "offscreen"}));  // the toolkit's own options
    EXPECT_TRUE(wants({"--find", "1A"}));
    EXPECT_TRUE(wants({"-style", "fusion", "--version"}));
    EXPECT_TRUE(wants({"--data", "/x", "--find", "1A"}));
    EXPECT_TRUE(wants({"--data"}));  // a missing value is reported by the command line
    // Single-dash options that are not the toolkit's are refused, not taken for a window.
    EXPECT_FALSE(wants({"-reverse", "-style=fusion", "-qwindowtitle", "-h"}));
    for (const char* option : {"-h", "-x", "-version"}) {
        EXPECT_TRUE(wants({option})) << option;
        const Result r = Run({option});
        EXPECT_EQ(r.code, 2) << option;
        EXPECT_EQ(r.err,
                  "Kodarix: unknown option " + std::string(option) + "\nTry 'Kodarix --help'.\n");
    }
}

TEST_F(CommandLineTest, ALoneDataFolderOpensTheWindowOnIt) {
    struct Case {
        std::vector<const char*> args;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {{"--data", "/srv/parts"}, "/srv/parts"},
        {{"--data=/srv/parts"}, "/srv/parts"},
        {{}, std::nullopt},
        {{"--data", "/srv/parts", "--find", "1A"}, std::nullopt},
        {{"--find", "1A"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "Kodarix");
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(WindowDataOption(argc, argv.data()), c.folder) << argc;
        EXPECT_EQ(WantsCommandLine(argc, argv.data()), !c.folder && argc > 1) << argc;
    }
}

// Arguments that cannot mean what they seem to, and data folders whose files cannot be
// read as they are: each an error (exit 2, the reason on standard error), never "no match".
// Every case runs in a child that an alarm ends, so a read that waits fails instead of
// hanging the test.
TEST_F(CommandLineTest, HostileArgumentsAndFilesAreErrors) {
    KX_SKIP_FORK_UNDER_THREAD_SANITIZER();
    using namespace std::string_literals;
    const std::string data = dir.path();
    TempDir fifoBase, fifoConfig, nul;
    fifoBase.Write("config.ini", "[Bases]\r\na=One\r\n");
    fifoBase.Write("One/x", "");
    ASSERT_EQ(::mkfifo((fifoBase.path() + "One/Base.csv").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((fifoConfig.path() + "config.ini").c_str(), 0600), 0);
    fifoConfig.Write("Base1/Base.csv", "Code;Type\r\n2F;T\r\n");
    // A NUL in the middle: the row after it is not read, and the answer says so.
    nul.Write("config.ini", "[Bases]\r\na=One\r\n");
    nul.Write("One/Base.csv", "Code;Type\r\n1A;Before\r\n\0\r\n2F;After\r\n"s);
    // A folder beside the data folder, named as a way out of it.
    const std::string& o = other.path();
    const size_t cut = o.rfind('/', o.size() - 2) + 1;
    const std::string elsewhere = "../" + o.substr(cut, o.size() - 1 - cut);
    other.Write("Base.csv", "Code;Type\r\n2F;Outside\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;  // exactly
        std::string err;  // contained in standard error
    };
    const Case cases[] = {
        {{"--find",
          "\xFF"
          "1",
          "--data", data},
         "",
         "not valid UTF-8"},
        {{"--type", "\xC3", "--data", data}, "", "not valid UTF-8"},
        {{"--find", "2F", "--base", "\xFF", "--data", data}, "", "not valid UTF-8"},
        {{"--find", "2F", "--base", elsewhere, "--data", data}, "", "not a path"},
        {{"--find", "2F", "--base", "One/../Two", "--data", data}, "", "not a path"},
        {{"--find", "2F", "--base", "..", "--data", data}, "", "not a path"},
        {{"--find", "2F", "--data", fifoBase.path()}, kHeader, "Not a regular file"},
        {{"--find", "2F", "--data", fifoConfig.path()}, "", "Not a regular file"},
        {{"--find", "2F", "--data", nul.path()}, kHeader, "NUL byte at offset 22"},
        {{"--find", "1A", "--data", nul.path()},
         kHeader + "One\t1A\tBefore\t\t\t\t\texact\texact\t\n",
         "NUL byte at offset 22"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const ChildEnd end = RunInChild(
            [&] {
                ::alarm(10);
                const Result r = Run(c.args);
                EXPECT_EQ(r.code, 2) << shown << "\n" << r.err;
                EXPECT_EQ(r.out, c.out) << shown;
                EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << "\ngot: " << r.err;
            },
            false);
        EXPECT_EQ(end, ChildEnd::Passed) << shown;
    }
}

// An exact search streams the bases and keeps only the lines it finds; the whole tables,
// read as the window reads them, must give the same standard output, standard error and
// exit code for every search and filter, over bases made to trouble a reader: hostile
// bytes, a line longer than a read block, a base that is missing or is a folder. The
// executable's own answer without the toolkit is that answer too, or none (it then hands the
// run to the window's library).
TEST_F(CommandLineTest, StreamedSearchesAnswerAsTheWholeTablesDo) {
    int quickAnswers = 0, runs = 0;
    std::mt19937 rng(28);
    const std::vector<std::vector<std::string>> filters = {
        {},        {"--package", "SOT-23"}, {"--pins", "3"},
        {"--csv"}, {"--base", "two"},       {"--package", "sot23", "--csv"}};
    for (int round = 0; round < 40; ++round) {
        TempDir data;
        data.Write("config.ini", "[Bases]\r\na=One\r\nb=Two\r\nc=Three\r\n");
        data.Write("One/Base.csv", HostileBase(rng, round % 10 == 0 ? 200000 : 0));
        data.Write("Two/Base.csv", HostileBase(rng));
        if (round % 7 == 3) data.Write("Three/Base.csv/x", "");  // a folder
        else if (round % 7 != 5) data.Write("Three/Base.csv", HostileBase(rng));
        for (const std::string& search : HostileSearches())
            for (const char* option : {"--find", "--type"}) {
                std::vector<std::string> args = {"--lang", "en",     option,
                                                 search,   "--data", data.path()};
                const auto& filter =
                    filters[std::uniform_int_distribution<size_t>(0, filters.size() - 1)(rng)];
                args.insert(args.end(), filter.begin(), filter.end());
                std::vector<const char*> argv = {"Kodarix"};
                for (const std::string& a : args) argv.push_back(a.c_str());
                const int argc = static_cast<int>(argv.size());
                Result streamed, whole;
                streamed.code = RunCommandLine(argc, argv.data(), streamed.out, streamed.err,
                                               BaseReading::Streamed);
                whole.code =
                    RunCommandLine(argc, argv.data(), whole.out, whole.err, BaseReading::Whole);
                std::string shown;
                for (const std::string& a : args) shown += a + " ";
                ASSERT_EQ(streamed.out, whole.out) << shown;
                ASSERT_EQ(streamed.err, whole.err) << shown;
                ASSERT_EQ(streamed.code, whole.code) << shown;
                Result quick;
                SetToolkitText(nullptr);  // as the executable runs it
                const std::optional<int> code =
                    QuickAnswer(argc, argv.data(), quick.out, quick.err);
                UseToolkitText();
                ++runs;
                if (!code) continue;
                ++quickAnswers;
                ASSERT_EQ(quick.out, streamed.out) << shown;
                ASSERT_EQ(quick.err, streamed.err) << shown;
                ASSERT_EQ(*code, streamed.code) << shown;
            }
    }
    // Only the runs with a missing base or one that is a folder need the toolkit's words.
    EXPECT_GT(quickAnswers, runs / 2);
}

// What only the toolkit can answer for makes the quick answer step aside: another language,
// an import, a message written in Russian, a base name in a script without 1251 case rules.
TEST_F(CommandLineTest, TheQuickAnswerStepsAsideForTheToolkit) {
    dir.Write("Σίσυφος/Base.csv", "Code;Type\r\n2F;X\r\n");
    const std::string data = dir.path();
    const struct {
        std::vector<std::string> args;
        bool quick;
    } cases[] = {
        {{"--find", "2F", "--lang", "en"}, true},
        {{"--find", "zf", "--similar", "--lang", "en", "--base", "ONE"}, true},
        {{"--find", "104", "--csv", "--lang", "en"}, true},
        {{"--bogus", "--lang", "en"}, true},
        {{"--help", "--lang", "en"}, true},
        {{"--version", "--lang", "en"}, true},
        {{"--find", "2F", "--lang", "ru"}, false},
        {{"--import", "x.csv", "--as", "New", "--lang", "en"}, false},
        {{"--photo", "x.jpg", "--lang", "en"}, false},
        {{"--find", "2F", "--base", "Missing", "--lang", "en"}, false},
        {{"--find", "2F", "--base", "σίσυφος", "--lang", "en"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data", data});
        std::vector<const char*> argv = {"Kodarix"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        const int argc = static_cast<int>(argv.size());
        Result quick;
        SetToolkitText(nullptr);
        const std::optional<int> code = QuickAnswer(argc, argv.data(), quick.out, quick.err);
        UseToolkitText();
        EXPECT_EQ(code.has_value(), c.quick) << args[0] << " " << args[1];
        if (!code) continue;
        const Result full = Run(args);
        EXPECT_EQ(quick.out, full.out);
        EXPECT_EQ(quick.err, full.err);
        EXPECT_EQ(*code, full.code);
    }
}

// The executable answers by itself only where the system's language is certainly English;
// wherever it does, the window's library (whose rule reads the same variables through the
// toolkit) would have answered in English too. Compared on the refusal of an unknown
// option, answered quickly, and with --import, which always goes to the library.
TEST_F(CommandLineTest, TheQuickAnswerSpeaksTheLanguageTheToolkitWould) {
    const std::vector<std::vector<std::pair<const char*, const char*>>> environments = {
        {},
        {{"LANG", "C"}},
        {{"LANG", "en_US.UTF-8"}},
        {{"LANG", "ru_RU.UTF-8"}},
        {{"LANG", "POSIX"}, {"LC_MESSAGES", "en_GB"}},
        {{"LANGUAGE", "ru"}, {"LANG", "C"}},
        {{"LANGUAGE", "ru:en"}, {"LANG", "en_US.UTF-8"}},
        {{"LANGUAGE", "en:ru"}, {"LANG", "ru_RU.UTF-8"}},
        {{"LC_ALL", "C.UTF-8"}, {"LANG", "ru_RU.UTF-8"}},
        {{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}},
        {{"LANG", "de_DE.UTF-8"}},
    };
    for (const auto& variables : environments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        std::string shown;
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) env.remove(name);
        for (const auto& [name, value] : variables) {
            env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
            shown += std::string(name) + "=" + value + " ";
        }
        std::string said[2];
        const QStringList asked[2] = {{"--bogus"}, {"--bogus", "--import=x.csv"}};
        for (int i = 0; i < 2; ++i) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QString::fromUtf8(KODARIX_EXE), asked[i]);
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 2) << shown;
            said[i] = p.readAllStandardError().toStdString();
        }
        EXPECT_EQ(said[0], said[1]) << shown;
    }
}

// A config.ini that exists but cannot be read is an error, not a folder without bases.
TEST_F(CommandLineTest, AnUnreadableConfigIsAnError) {
    ::chmod((dir.path() + "config.ini").c_str(), 0);
    GiveToUnprivileged(dir.path());
    KX_RUN_UNPRIVILEGED([&] {
        const Result r = Run({"--find", "2F", "--data", dir.path()});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    });
}

// A marking as a camera sees it, written as a JPEG file into the folder.
void WritePhoto(const TempDir& dir, const std::string& name, const std::string& code) {
    samples::SampleSpec spec;
    spec.code = code;
    spec.charHeight = 40;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(samples::DrawSample(spec).save(&buffer, "JPG", 90));
    dir.Write(name, bytes.toStdString());
}

TEST_F(CommandLineTest, PhotoReadingsThenTheirMatches) {
    const std::string data = dir.path();
    WritePhoto(dir, "2f.jpg", "2F");
    WritePhoto(dir, "k7.jpg", "K7");
    dir.Write("notes.jpg", "a shopping list");
    const std::string header = kHeader.substr(0, kHeader.size() - 1) + "\treading\n";

    // The readings, likeliest first with a confidence, then the matches of each.
    const Result exact = Run({"--photo", data + "2f.jpg", "--data", data});
    EXPECT_EQ(exact.code, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
    ASSERT_EQ(exact.out.rfind("reading\tconfidence\n2F\t", 0), 0u) << exact.out;
    const double confidence = std::atof(exact.out.c_str() + exact.out.find("2F\t") + 3);
    EXPECT_GT(confidence, 0.3);
    EXPECT_LE(confidence, 1.0);
    const size_t matches = exact.out.find(header);
    ASSERT_NE(matches, std::string::npos) << exact.out;
    EXPECT_EQ(exact.out.substr(matches),
              header +
                  "One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\texact\texact\t\t2F\n"
                  "Two\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\texact\texact\t\t2F\n"
                  // Z looks like 2: a lower reading, found exactly as that reading.
                  "One\tZF\tZTX1\tZetex\tNPN\tSOT-323\tДиод\texact\texact\t\tZF\n");

    // With --similar, a line a later reading would find again (ZF, as 2F looks) comes once,
    // under the likeliest reading.
    const Result similar = Run({"--photo", data + "2f.jpg", "--similar", "--data", data});
    EXPECT_EQ(similar.code, 0);
    EXPECT_NE(similar.out.find("One\tZF\tZTX1\tZetex\tNPN\tSOT-323\tДиод\tsimilar\t`2` read as `Z` "
                               "at place 1\t\t2F\n"),
              std::string::npos)
        << similar.out;
    EXPECT_EQ(similar.out.find("ZTX1"), similar.out.rfind("ZTX1"));

    // The package filter of --find narrows the photo's matches as well.
    const Result filtered =
        Run({"--photo", data + "2f.jpg", "--similar", "--package", "SOT-323", "--data", data});
    EXPECT_EQ(filtered.code, 0) << filtered.err;
    EXPECT_EQ(filtered.out.substr(filtered.out.find(header)),
              header +
                  "One\tZF\tZTX1\tZetex\tNPN\tSOT-323\tДиод\tsimilar\t`2` read as `Z` at "
                  "place 1\t\t2F\n");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // contained in standard error
    };
    const Case cases[] = {
        {{"--photo", data + "k7.jpg", "--data", data}, 1, ""},  // read, but in no base
        {{"--photo", data + "notes.jpg", "--data", data}, 2, "не изображение"},
        {{"--photo", data + "absent.jpg", "--data", data}, 2, "absent.jpg"},
        {{"--photo", data, "--data", data}, 2, "не файл с изображением"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[1] << "\ngot: " << r.err;
    }

    // Without the language file: a message that names it, and the error status.
    TempDir noModel;
    const char* old = std::getenv("TESSDATA_PREFIX");
    const std::string saved = old ? old : "";
    setenv("TESSDATA_PREFIX", noModel.path().c_str(), 1);
    const Result missing = Run({"--photo", data + "2f.jpg", "--data", data});
    if (old) setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    else unsetenv("TESSDATA_PREFIX");
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("eng.traineddata"), std::string::npos) << missing.err;
}

// The source column is found by its caption: after a further column in a 1251 base, right
// after the six in a UTF-8 one; it is the last column of the output.
TEST_F(CommandLineTest, TheSourceComesLastFromTheColumnOfThatCaption) {
    dir.Write("Three/Base.csv",
              "Code;Type;Maker;Pin;Package;Params;Note;" + Cp("Источник") +
                  "\r\n2F;BC850B;NXP;NPN;SOT-23;45 V;n;https://nxp.example/850\r\n"
                  "2F;X;M;P;K;p\r\n");
    dir.Write("Four/Base.csv",
              "Code;Type;Maker;Pin;Package;Params; \xD0\x98\xD1\x81\xD1\x82\xD0\xBE\xD1\x87"
              "\xD0\xBD\xD0\xB8\xD0\xBA\r\n"  // " Источник"
              "2F;MMBT2907A;onsemi;PNP;SOT-23;60 \xCE\xA9;https://on.example/2907\r\n");
    const std::string data = dir.path();
    for (const char* base : {"Three", "Four"}) {
        const Result r = Run({"--find", "2F", "--base", base, "--data", data});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string want = std::string(base) == "Three"
                                     ? "Three\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\texact\texact\t"
                                       "https://nxp.example/850\n"
                                       "Three\t2F\tX\tM\tP\tK\tp\texact\texact\t\n"
                                     : "Four\t2F\tMMBT2907A\tonsemi\tPNP\tSOT-23\t60 Ω\texact\t"
                                       "exact\thttps://on.example/2907\n";
        EXPECT_EQ(r.out, kHeader + want) << base;
    }
}

std::vector<std::vector<std::string>> Fields(const std::string& tsv) {
    std::vector<std::vector<std::string>> lines;
    for (const QString& line : QString::fromStdString(tsv).split(u'\n', Qt::SkipEmptyParts)) {
        lines.emplace_back();
        for (const QString& f : line.split(u'\t')) lines.back().push_back(f.toStdString());
    }
    return lines;
}

// --csv prints what --import takes back: the same codes, types and sources.
TEST_F(CommandLineTest, CsvOutputImportsBackAsTheSameRows) {
    const std::string data = dir.path();
    const Result csv = Run({"--find", "2F", "--similar", "--csv", "--data", data});
    ASSERT_EQ(csv.code, 0) << csv.err;
    dir.Write("list.csv", csv.out);
    const auto was = Fields(Run({"--find", "2F", "--similar", "--data", data}).out);
    const Result imported = Run({"--import", data + "list.csv", "--as", "Back", "--data", data});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "3 rows imported into the base Back\n");

    const auto back =
        Fields(Run({"--find", "2F", "--similar", "--base", "Back", "--data", data}).out);
    ASSERT_EQ(back.size(), was.size());  // the same lines, only the base differs
    for (size_t i = 1; i < was.size(); ++i) {
        EXPECT_EQ(back[i][0], "Back");
        for (size_t f = 1; f < was[i].size(); ++f)
            EXPECT_EQ(back[i][f], was[i][f]) << i << " " << f;
    }

    // Refusals: the file's line, a name in use; nothing is added either time.
    dir.Write("ragged.csv", "code,type\n1,2\n3\n");
    const std::string config = dir.Read("config.ini");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--import", data + "ragged.csv", "--as", "R"}, "line 3: 1 fields where the header has 2"},
        {{"--import", data + "list.csv", "--as", "back"}, "Back"},
        {{"--import", data + "list.csv", "--as", "C", "--columns", "code,colour"}, "colour"},
        {{"--import", data + "absent.csv", "--as", "A"}, "absent.csv"},
        {{"--import", data + "нет.csv", "--as", "A"}, "нет.csv\". No such file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data", data});
        const Result r = Run(args);
        EXPECT_EQ(r.code, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.Read("config.ini"), config) << c.says;
    }
}

// The executable itself: no display, no window system, and it still answers.
TEST_F(CommandLineTest, RunsWithoutADisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(KODARIX_EXE),
            {"--find", "2F", "--base", "One", "--data", QString::fromStdString(dir.path())});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().toStdString(),
              kHeader + NoSource("One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\texact\texact\n"));
}

// The executable answers a search in English with none of the toolkit loaded: it needs
// neither the toolkit, the picture readers and the recogniser nor the window's library,
// which a copy of the executable alone lacks; asked for a window there, it says which
// library it misses.
TEST_F(CommandLineTest, ASearchNeedsNeitherTheToolkitNorTheWindowsLibrary) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QString::fromUtf8(KODARIX_EXE)});
    if (ldd.waitForFinished(30000) && ldd.exitCode() == 0) {
        const std::string needed = ldd.readAllStandardOutput().toStdString();
        for (const char* heavy :
             {"libQt6Core", "libQt6Gui", "libQt6Widgets", "libtesseract", "libjpeg"})
            EXPECT_EQ(needed.find(heavy), std::string::npos) << heavy << " in\n" << needed;
    }

    TempDir alone;
    const std::string exe = alone.path() + "Kodarix";
    alone.Write("Kodarix", ReadRegularFile(KODARIX_EXE, kReadLimit));
    ASSERT_EQ(::chmod(exe.c_str(), 0755), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));  // English, whatever the host's
    env.remove(QStringLiteral("LANGUAGE"));
    QProcess find;
    find.setProcessEnvironment(env);
    find.start(QString::fromStdString(exe),
               {"--find", "2F", "--base", "One", "--data", QString::fromStdString(dir.path())});
    ASSERT_TRUE(find.waitForFinished(30000));
    EXPECT_EQ(find.exitCode(), 0) << find.readAllStandardError().toStdString();
    EXPECT_EQ(find.readAllStandardOutput().toStdString(),
              kHeader + NoSource("One\t2F\tBC850B\tNXP\tNPN\tSOT-23\t45 V\texact\texact\n"));

    QProcess window;
    window.setProcessEnvironment(env);
    window.start(QString::fromStdString(exe), {"--data", QString::fromStdString(dir.path())});
    ASSERT_TRUE(window.waitForFinished(30000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 2);
    const std::string said = window.readAllStandardError().toStdString();
    EXPECT_NE(said.find("cannot load the window's library"), std::string::npos) << said;
    EXPECT_NE(said.find(kWindowLibraryFile), std::string::npos) << said;
}

// Without a display a window cannot open: the program says so and ends with 2, rather than
// being aborted by the toolkit.
TEST_F(CommandLineTest, AWindowWithoutADisplayEndsWithAMessage) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    const QStringList cases[] = {{}, {"--data", QString::fromStdString(dir.path())}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(KODARIX_EXE), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_NE(p.readAllStandardError().toStdString().find("no display"), std::string::npos);
    }
}

}  // namespace
}  // namespace kx::test
