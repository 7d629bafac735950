#include "command_line.h"

#include "ui_language.h"

#include "base/base_scan.h"
#include "base/csv.h"
#include "config/selectors.h"
#include "config/settings.h"
#include "lookup/base_library.h"
#include "lookup/matching.h"
#include "lookup/own_bases.h"
#include "lookup/value_codes.h"
#include "platform/cp1251.h"
#include "platform/data_folder.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <kodarix/version.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kx {

// The command line's own words: written in English and translated to the language it
// speaks (CommandLine::tr), printed as UTF-8 (Say).
struct CommandLine {
    Q_DECLARE_TR_FUNCTIONS(kx::CommandLine)
};

namespace {

constexpr const char* kUsage = QT_TRANSLATE_NOOP(
    "kx::CommandLine",
    "Usage: Kodarix --find CODE | --type TYPE | --photo FILE [--similar] [--package NAME]\n"
    "               [--pins N] [--base NAME] [--csv] [--data DIR] [--lang ru|en]\n"
    "       Kodarix --import FILE --as NAME [--columns LIST] [--data DIR] [--lang ru|en]\n"
    "       Kodarix --help | --version\n"
    "Without options the program opens its window; with --data DIR or --lang alone it\n"
    "opens its window on that data folder or in that language.\n"
    "\n"
    "  --find CODE   rows whose marking code is CODE, in every base of [Bases]\n"
    "  --type TYPE   rows whose part type is TYPE\n"
    "  --photo FILE  read the marking from a picture cropped to it (JPEG, PNG, BMP,\n"
    "                GIF) and look up the likeliest readings as codes\n"
    "  --similar     also what the text may stand for, in this order: codes that look\n"
    "                alike (letter case ignored, and 0/O/D/Q, 1/I/L/l, 2/Z, 5/S, 6/G/b,\n"
    "                8/B, 9/g/q, U/V and the Cyrillic capitals drawn like Latin ones taken\n"
    "                for each other); the code inside the text with up to three characters\n"
    "                a maker prints around it (1Ft: 1F and a plant letter); ? for one\n"
    "                unreadable character and * for any run; the start of a longer code;\n"
    "                one character missing or one too many\n"
    "  --package NAME  only rows of that package, under any of its names (SOT-23 is\n"
    "                SOT23 and TO-236AB; PackageAliases.txt of the data folder adds names)\n"
    "  --pins N      only rows whose package has N leads\n"
    "  --base NAME   search only that base\n"
    "  --csv         print the rows as CSV (RFC 4180, UTF-8, CR LF) instead\n"
    "  --data DIR    read config.ini and the bases from DIR instead of the data folder\n"
    "  --lang ru|en  the language of the messages and of the window: Russian or English\n"
    "                (without it, Russian where the desktop's language is Russian)\n"
    "  --import FILE make a new base of your own from a CSV, TSV or semicolon file\n"
    "                (delimiter, quoting and encoding detected; a header row first)\n"
    "  --as NAME     the new base's folder name; it is added to [Bases]\n"
    "  --columns LIST  what each column of FILE becomes, in order, separated by \",\":\n"
    "                code, type, maker, pinout, package, parameters, source, notes,\n"
    "                extra (a further column) or - (left out); without it the\n"
    "                header captions decide\n"
    "\n"
    "Output: tab-separated UTF-8 lines, a header line first: base, code, type,\n"
    "manufacturer, pin-out, package, parameters, match, why, source. match is one word for how\n"
    "the row matched (exact, similar, printed, wildcard, start, near, computed), in that\n"
    "order; why says it in a few words (\"`O` read as `0` at place 2\"). For --find, the\n"
    "values a resistor, capacitor or inductor code stands for follow as computed lines.\n"
    "source is the row's source address, from its base's column \"Источник\".\n"
    "For --photo, the readings come first (reading, confidence from 0 to 1, likeliest\n"
    "first), then the matches of each with the reading as a last column.\n"
    "Exit status: 0 when a base row matched, 1 when none did, 2 on an error.\n");

// The output's columns, in the order of the main table after the base.
constexpr const char* kHeader =
    "base\tcode\ttype\tmanufacturer\tpin-out\tpackage\tparameters\tmatch\twhy\tsource\n";

struct Options {
    std::optional<std::string> find, type, photo, base, data, package;  // UTF-8 as given
    int pins = 0;
    std::optional<std::string> import, as, columns;
    std::optional<std::string> lang;  // checked here; main() and RunCommandLine speak it
    bool similar = false, help = false, version = false, csv = false;
};

std::string Say(const QString& text) { return text.toUtf8().toStdString(); }
QString Arg(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

struct UsageError {
    std::string message;
};

Options Parse(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> inlineValue;
        if (const size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = std::string(arg.substr(eq + 1));
            arg = arg.substr(0, eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc)
                throw UsageError{Say(CommandLine::tr("%1 needs a value").arg(Arg(arg)))};
            return argv[++i];
        };
        auto flag = [&](bool& f) {
            if (inlineValue)
                throw UsageError{Say(CommandLine::tr("%1 takes no value").arg(Arg(arg)))};
            f = true;
        };
        if (arg == "--find") o.find = value();
        else if (arg == "--type") o.type = value();
        else if (arg == "--photo") o.photo = value();
        else if (arg == "--base") o.base = value();
        else if (arg == "--data") o.data = value();
        else if (arg == "--package") o.package = value();
        else if (arg == "--pins") {
            const std::string n = value();
            const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), o.pins);
            if (error != std::errc() || end != n.data() + n.size() || o.pins < 1 || o.pins > 999)
                throw UsageError{Say(CommandLine::tr("--pins needs a lead count from 1 to 999"))};
        } else if (arg == "--import") o.import = value();
        else if (arg == "--as") o.as = value();
        else if (arg == "--columns") o.columns = value();
        else if (arg == "--lang") {
            o.lang = value();
            if (!ParseLanguage(*o.lang))
                throw UsageError{
                    Say(CommandLine::tr("--lang takes ru or en, not %1").arg(Arg(*o.lang)))};
        } else if (arg == "--csv") flag(o.csv);
        else if (arg == "--similar") flag(o.similar);
        else if (arg == "--help") flag(o.help);
        else if (arg == "--version") flag(o.version);
        else if (arg.starts_with("-"))
            throw UsageError{Say(CommandLine::tr("unknown option %1").arg(Arg(arg)))};
        else throw UsageError{Say(CommandLine::tr("unexpected argument %1").arg(Arg(arg)))};
    }
    if (o.help || o.version) return o;
    if (o.import) {
        if (o.find || o.type || o.photo || o.base || o.similar || o.csv || o.package || o.pins)
            throw UsageError{
                Say(CommandLine::tr("--import takes only --as, --columns and --data"))};
        if (!o.as)
            throw UsageError{Say(CommandLine::tr("--import needs --as NAME, the new base's name"))};
        return o;
    }
    if (o.as || o.columns)
        throw UsageError{Say(CommandLine::tr("--as and --columns go with --import"))};
    if (int(o.find.has_value()) + int(o.type.has_value()) + int(o.photo.has_value()) > 1)
        throw UsageError{Say(CommandLine::tr("give one of --find, --type and --photo"))};
    if (!o.find && !o.type && !o.photo)
        throw UsageError{Say(
            CommandLine::tr("nothing to search: give --find CODE, --type TYPE or --photo FILE"))};
    if ((o.find ? *o.find : o.type ? *o.type : *o.photo).empty())
        throw UsageError{Say(o.photo ? CommandLine::tr("the photo's file name is empty")
                                     : CommandLine::tr("the text to search is empty"))};
    // Bytes that are not UTF-8 would be searched as replacement characters ("?1" for a
    // code of one bad byte and "1"): an answer about some other text.
    auto utf8 = [](const std::string& text) {
        return QString::fromUtf8(text).toUtf8().toStdString() == text;
    };
    if ((o.find || o.type) && !utf8(o.find ? *o.find : *o.type))
        throw UsageError{Say(CommandLine::tr("the text to search is not valid UTF-8"))};
    if (o.base) {
        // A base is a folder of the data folder: its name, never a path that leads out.
        const std::string& b = *o.base;
        if (!utf8(b)) throw UsageError{Say(CommandLine::tr("the base name is not valid UTF-8"))};
        if (b.empty() || b == "." || b == ".." || b.find_first_of("/\\") != std::string::npos)
            throw UsageError{
                Say(CommandLine::tr("--base takes the name of a base folder, not a path: %1")
                        .arg(Arg(b)))};
    }
    return o;
}

// A field on one line of the output: UTF-8, with the tab and line breaks that would cut the
// line made spaces.
void Put(std::string& out, const QString& text) {
    std::string bytes = text.toUtf8().toStdString();
    for (char& c : bytes)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    out += bytes;
}

void Line(std::string& out, const QStringList& fields, bool csv) {
    if (csv) {
        std::vector<std::string> utf8;
        for (const QString& f : fields) utf8.push_back(f.toUtf8().toStdString());
        AppendCsvRecord(out, utf8);
        return;
    }
    bool first = true;
    for (const QString& f : fields) {
        if (!first) out += '\t';
        Put(out, f);
        first = false;
    }
    out += '\n';
}

// A header line given tab-separated, as CSV when asked.
void Header(std::string& out, const std::string& tsv, bool csv) {
    if (!csv) {
        out += tsv;
        return;
    }
    Line(out, QString::fromUtf8(tsv).trimmed().split(u'\t'), true);
}

}  // namespace

namespace {
// The arguments without a --lang that names a language: it chooses the language alone,
// whether the program then opens its window or answers on the command line.
std::vector<const char*> WithoutLang(int argc, const char* const* argv) {
    std::vector<const char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i > 0 && arg == "--lang" && i + 1 < argc && ParseLanguage(argv[i + 1])) ++i;
        else if (i > 0 && arg.starts_with("--lang=") && ParseLanguage(std::string(arg.substr(7))))
            continue;
        else rest.push_back(argv[i]);
    }
    return rest;
}
}  // namespace

namespace {
// The folder of a --data that is all the arguments (without --lang) say.
std::optional<std::string> DataFolderAlone(const std::vector<const char*>& args) {
    if (args.size() == 3 && std::string_view(args[1]) == "--data") return std::string(args[2]);
    if (args.size() == 2 && std::string_view(args[1]).starts_with("--data="))
        return std::string(std::string_view(args[1]).substr(7));
    return std::nullopt;
}
}  // namespace

std::optional<std::string> WindowDataOption(int argc, const char* const* argv) {
    return DataFolderAlone(WithoutLang(argc, argv));
}

namespace {
// The toolkit's options for a window (those of QGuiApplication and QApplication); `value`
// when the next argument belongs to it.
bool ToolkitOption(std::string_view arg, bool& value) {
    static constexpr std::string_view kWithValue[] = {
        "-platform",    "-platformpluginpath", "-platformtheme",
        "-plugin",      "-qmljsdebugger",      "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle",       "-session",
        "-display",     "-geometry",           "-style",
        "-stylesheet"};
    static constexpr std::string_view kFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                                  "-sync"};
    value = std::find(std::begin(kWithValue), std::end(kWithValue), arg) != std::end(kWithValue);
    return value || std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags) ||
           arg.starts_with("-style=") || arg.starts_with("-stylesheet=");
}
}  // namespace

bool WantsPhoto(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--photo" || arg.starts_with("--photo=")) return true;
    }
    return false;
}

bool WantsCommandLine(int argc, const char* const* argv) {
    const std::vector<const char*> rest = WithoutLang(argc, argv);
    if (DataFolderAlone(rest)) return false;
    argc = static_cast<int>(rest.size());
    argv = rest.data();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--")) return true;
        bool value = false;
        if (arg.size() > 1 && arg[0] == '-') {
            if (!ToolkitOption(arg, value)) return true;
            if (value) ++i;
        }
    }
    return false;
}

std::string NoDisplayProblem(int argc, const char* const* argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return {};
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "-platform") return {};
    return Say(QCoreApplication::translate(
        "kx::CommandLine",
        "Kodarix: no display to open the window on (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set).\nThe command line needs "
        "none: see 'Kodarix --help'.\n"));
}

int RunCommandLine(int argc, const char* const* argv, std::string& out, std::string& err,
                   BaseReading reading, PhotoLookupFn photo) {
    // Every word from here on, a refused option's message too, in the language asked for.
    const std::optional<std::string> lang = LangOption(argc, argv);
    const LanguageScope speaking(lang ? ParseLanguage(*lang) : std::nullopt);
    Options o;
    try {
        o = Parse(argc, argv);
    } catch (const UsageError& e) {
        err += "Kodarix: " + e.message + "\n" + Say(CommandLine::tr("Try 'Kodarix --help'.\n"));
        return 2;
    }
    if (o.help) {
        out += Say(CommandLine::tr(kUsage));
        return 0;
    }
    if (o.version) {
        out += "Kodarix " KODARIX_VERSION "\n";
        return 0;
    }
    try {
        if (o.data && !QDir(QString::fromUtf8(*o.data)).exists()) {
            err += "Kodarix: " + Say(CommandLine::tr("no folder %1").arg(Arg(*o.data))) + "\n";
            return 2;
        }
        // The same data folder as the window would take, or the one named.
        if (const std::string problem = UseDataFolder(o.data); !problem.empty())
            err += "Kodarix: " + ScreenText(problem).toUtf8().toStdString() + "\n";
        if (!FileExists(ConfigPath())) {
            err +=
                "Kodarix: " + Say(CommandLine::tr("no config.ini in %1").arg(Arg(DataFolder()))) +
                "\n";
            return 2;
        }
        // The window reads an unreadable config.ini as empty (every value its default);
        // here that would answer from the wrong bases as if all were well.
        try {
            ReadWholeFile(ConfigPath());
        } catch (const Exception& e) {
            err += "Kodarix: " + ScreenText(e.Message()).toUtf8().toStdString() + "\n";
            return 2;
        }
        ResetSettings();
        if (o.import) {
            ReadGeneralSettings();
            const QString as = QString::fromUtf8(*o.as);
            if (ToUnicode(FromUnicode(as)) != as) {
                err += "Kodarix: " +
                       Say(CommandLine::tr("the name %1 holds a character Windows-1251 lacks")
                               .arg(as)) +
                       "\n";
                return 2;
            }
            const size_t rows = ImportFile(*o.import, FromUnicode(as), o.columns);
            out +=
                Say(CommandLine::tr("%1 rows imported into the base %2").arg(rows).arg(as)) + "\n";
            return 0;
        }
        std::vector<std::string> names;
        {
            const ConfigSnapshot once;
            ReadGeneralSettings();
            for (const std::string& line : ReadBaseLines()) names.push_back(LineValue(line));
        }
        if (o.base) {
            // A base of the list by its name in any letter case, or any folder of the data
            // folder by its own name.
            const std::string wanted = FromUnicode(QString::fromUtf8(*o.base));
            const int at = FindBaseIndex(names, wanted);
            names = {at >= 0 ? names[static_cast<size_t>(at)] : wanted};
        }

        const bool byCode = o.find.has_value();
        const QString text = QString::fromUtf8(byCode ? *o.find : o.type.value_or(std::string()));
        const bool streamed = reading == BaseReading::Streamed && !o.photo && !o.similar;
        bool failed = false;
        std::vector<std::unique_ptr<IndexedBase>> bases;
        std::vector<const IndexedBase*> searched;
        std::vector<std::string> searchedNames;
        for (const std::string& name : names) {
            const std::string path = BaseFilePath(name);
            try {
                if (!FileExists(path))
                    throw EFOpenError(
                        FromUnicode(QCoreApplication::translate("kx::BaseLibrary", "нет файла ")) +
                        path);
                // One search: scanning costs less than building the index first, and an
                // exact one needs only the lines it finds.
                bases.push_back(std::make_unique<IndexedBase>(
                    streamed ? ScanBaseFile(path, byCode ? 0 : 1, text).table
                             : LoadBaseFile(path).table,
                    IndexedBase::NoIndex));
                searched.push_back(bases.back().get());
                searchedNames.push_back(name);
                if (const std::string note = bases.back()->Table().CutShortNote(); !note.empty())
                    throw EReadError(note);  // its rows before the NUL are still searched
            } catch (...) {
                err += "Kodarix: " + ToUnicode(name).toUtf8().toStdString() + ": " +
                       ScreenText(ErrorText(std::current_exception())).toUtf8().toStdString() +
                       "\n";
                failed = true;
            }
        }

        MatchQuery query;
        query.text = text;
        query.column = byCode || o.photo ? 0 : 1;
        query.widest = o.similar ? MatchKind::Near : MatchKind::Exact;
        if (o.package) query.filter.package = QString::fromUtf8(*o.package);
        query.filter.pins = o.pins;
        if (query.filter.Active()) query.filter.aliases = DataFolderPackageAliases();
        std::vector<Match> matches;
        PhotoLookup photoFound;
        std::vector<PhotoReading>& readings = photoFound.readings;
        std::vector<size_t>& readingOf = photoFound.readingOf;  // the reading behind each match
        if (o.photo) {
            if (!photo) {
                err += "Kodarix: " + Say(CommandLine::tr("this build reads no photos")) + "\n";
                return 2;
            }
            photoFound = photo(QString::fromUtf8(*o.photo), searched, query);
            if (readings.empty())
                err += "Kodarix: " + photoFound.note.toUtf8().toStdString() + "\n";
            Header(out, "reading\tconfidence\n", o.csv);
            for (const PhotoReading& c : readings)
                Line(out, {QString::fromLatin1(c.code), QString::number(c.confidence, 'f', 2)},
                     o.csv);
            matches = std::move(photoFound.matches);
            std::string header = kHeader;
            header.insert(header.size() - 1, "\treading");
            Header(out, header, o.csv);
        } else {
            matches = FindMatches(searched, query).matches;
            Header(out, kHeader, o.csv);
        }
        std::vector<long> sources;  // each base's source column, found by its caption
        for (const IndexedBase* b : searched) sources.push_back(SourceColumn(b->Table()));
        bool rowMatched = false;
        for (size_t i = 0; i < matches.size(); ++i) {
            const Match& m = matches[i];
            const QString kind = QString::fromUtf8(KindWord(m.kind));
            const QString why = QString::fromStdString(ReasonText(m.reason, Language::English));
            if (m.kind == MatchKind::Computed) {
                const ComputedValue& v = m.value;
                Line(out,
                     {QStringLiteral("-"),
                      query.text,
                      QString::fromUtf8(ComputedKindName(v.kind, Language::English)) +
                          QStringLiteral(" ") + QString::fromStdString(FormatValue(v)),
                      {},
                      {},
                      {},
                      QString::fromUtf8(v.rule),
                      kind,
                      why,
                      {}},
                     o.csv);
                continue;
            }
            rowMatched = true;
            const BaseTable& t = searched[m.base]->Table();
            auto field = [&](long col) {
                return col < 0 ? QString()
                               : BaseText(t.Encoding(), t.Field(m.line, static_cast<size_t>(col)));
            };
            QStringList fields = {ToUnicode(searchedNames[m.base]),
                                  field(0),
                                  field(1),
                                  field(2),
                                  field(3),
                                  field(4),
                                  field(5),
                                  kind,
                                  why,
                                  field(sources[m.base])};
            if (o.photo) fields << QString::fromLatin1(readings[readingOf[i]].code);
            Line(out, fields, o.csv);
        }
        if (failed) return 2;
        return rowMatched ? 0 : 1;
    } catch (...) {
        err +=
            "Kodarix: " + ScreenText(ErrorText(std::current_exception())).toUtf8().toStdString() +
            "\n";
    }
    return 2;
}

int AnswerInTerminal(int argc, char** argv, PhotoLookupFn photo) {
    const TerminalLanguage speaking(argc, argv);
    std::string out, err;
    const int code = RunCommandLine(argc, argv, out, err, BaseReading::Streamed, photo);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}

}  // namespace kx
