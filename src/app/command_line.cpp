#include "command_line.h"

#include "base/base_scan.h"
#include "base/csv.h"
#include "config/selectors.h"
#include "config/settings.h"
#include "lookup/base_index.h"
#include "lookup/base_library.h"
#include "lookup/matching.h"
#include "lookup/package_aliases.h"
#include "lookup/value_codes.h"
#include "platform/cp1251.h"
#include "platform/data_folder.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/words.h"

#include <kodarix/version.h>

#include <sys/stat.h>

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

namespace {

// The command line's own words are written in English in the context kx::CommandLine and
// said (Words::translate) in the language spoken, as UTF-8, with %1 and %2 filled in (Fill;
// an argument's bytes that are no UTF-8 shown as U+FFFD).
std::string Fill(std::string_view text, std::string_view a1, std::string_view a2 = {}) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += WellFormedUtf8(text[++i] == '1' ? a1 : a2);
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string Usage() {
    return Words::translate(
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
        "manufacturer, pin-out, package, parameters, match, why, source. match is one word for "
        "how\n"
        "the row matched (exact, similar, printed, wildcard, start, near, computed), in that\n"
        "order; why says it in a few words (\"`O` read as `0` at place 2\"). For --find, the\n"
        "values a resistor, capacitor or inductor code stands for follow as computed lines.\n"
        "source is the row's source address, from its base's column \"Источник\".\n"
        "For --photo, the readings come first (reading, confidence from 0 to 1, likeliest\n"
        "first), then the matches of each with the reading as a last column.\n"
        "Exit status: 0 when a base row matched, 1 when none did, 2 on an error.\n");
}

// The output's columns, in the order of the main table after the base.
constexpr const char* kHeader =
    "base\tcode\ttype\tmanufacturer\tpin-out\tpackage\tparameters\tmatch\twhy\tsource\n";

struct Options {
    std::optional<std::string> find, type, photo, base, data, package;  // UTF-8 as given
    int pins = 0;
    std::optional<std::string> import, as, columns;
    std::optional<std::string> lang;  // checked here; whoever runs the command line speaks it
    bool similar = false, help = false, version = false, csv = false;
};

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
                throw UsageError{
                    Fill(Words::translate("kx::CommandLine", "%1 needs a value"), arg)};
            return argv[++i];
        };
        auto flag = [&](bool& f) {
            if (inlineValue)
                throw UsageError{
                    Fill(Words::translate("kx::CommandLine", "%1 takes no value"), arg)};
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
                throw UsageError{
                    Words::translate("kx::CommandLine", "--pins needs a lead count from 1 to 999")};
        } else if (arg == "--import") o.import = value();
        else if (arg == "--as") o.as = value();
        else if (arg == "--columns") o.columns = value();
        else if (arg == "--lang") {
            o.lang = value();
            if (!ParseLanguage(*o.lang))
                throw UsageError{Fill(
                    Words::translate("kx::CommandLine", "--lang takes ru or en, not %1"), *o.lang)};
        } else if (arg == "--csv") flag(o.csv);
        else if (arg == "--similar") flag(o.similar);
        else if (arg == "--help") flag(o.help);
        else if (arg == "--version") flag(o.version);
        else if (arg.starts_with("-"))
            throw UsageError{Fill(Words::translate("kx::CommandLine", "unknown option %1"), arg)};
        else
            throw UsageError{
                Fill(Words::translate("kx::CommandLine", "unexpected argument %1"), arg)};
    }
    if (o.help || o.version) return o;
    if (o.import) {
        if (o.find || o.type || o.photo || o.base || o.similar || o.csv || o.package || o.pins)
            throw UsageError{Words::translate("kx::CommandLine",
                                              "--import takes only --as, --columns and --data")};
        if (!o.as)
            throw UsageError{Words::translate("kx::CommandLine",
                                              "--import needs --as NAME, the new base's name")};
        return o;
    }
    if (o.as || o.columns)
        throw UsageError{
            Words::translate("kx::CommandLine", "--as and --columns go with --import")};
    if (int(o.find.has_value()) + int(o.type.has_value()) + int(o.photo.has_value()) > 1)
        throw UsageError{
            Words::translate("kx::CommandLine", "give one of --find, --type and --photo")};
    if (!o.find && !o.type && !o.photo)
        throw UsageError{Words::translate(
            "kx::CommandLine", "nothing to search: give --find CODE, --type TYPE or --photo FILE")};
    if ((o.find ? *o.find : o.type ? *o.type : *o.photo).empty())
        throw UsageError{o.photo
                             ? Words::translate("kx::CommandLine", "the photo's file name is empty")
                             : Words::translate("kx::CommandLine", "the text to search is empty")};
    // Bytes that are not UTF-8 would be searched as replacement characters ("?1" for a
    // code of one bad byte and "1"): an answer about some other text.
    auto utf8 = [](const std::string& text) {
        bool multiByte = false;
        return ValidUtf8Length(text, multiByte) == text.size();
    };
    if ((o.find || o.type) && !utf8(o.find ? *o.find : *o.type))
        throw UsageError{
            Words::translate("kx::CommandLine", "the text to search is not valid UTF-8")};
    if (o.base) {
        // A base is a folder of the data folder: its name, never a path that leads out.
        const std::string& b = *o.base;
        if (!utf8(b))
            throw UsageError{
                Words::translate("kx::CommandLine", "the base name is not valid UTF-8")};
        if (b.empty() || b == "." || b == ".." || b.find_first_of("/\\") != std::string::npos)
            throw UsageError{
                Fill(Words::translate("kx::CommandLine",
                                      "--base takes the name of a base folder, not a path: %1"),
                     b)};
    }
    return o;
}

// A field on one line of the output (UTF-8), with the tab and line breaks that would cut
// the line made spaces.
void Put(std::string& out, std::string_view text) {
    for (const char c : text) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

void Line(std::string& out, const std::vector<std::string>& fields, bool csv) {
    if (csv) {
        AppendCsvRecord(out, fields);
        return;
    }
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) out += '\t';
        Put(out, f);
        first = false;
    }
    out += '\n';
}

// A header line given tab-separated and ending in a line break, as CSV when asked.
void Header(std::string& out, const std::string& tsv, bool csv) {
    if (!csv) {
        out += tsv;
        return;
    }
    std::vector<std::string> captions;
    for (size_t at = 0, tab; at < tsv.size() - 1; at = tab + 1) {
        tab = std::min(tsv.find('\t', at), tsv.size() - 1);
        captions.push_back(tsv.substr(at, tab - at));
    }
    Line(out, captions, true);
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

namespace {
// Whether the arguments hold the option, as `--name VALUE` or `--name=VALUE`.
bool HasOption(int argc, const char* const* argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '='))
            return true;
    }
    return false;
}
}  // namespace

bool WantsPhoto(int argc, const char* const* argv) { return HasOption(argc, argv, "--photo"); }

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

std::optional<std::string> LangOption(int argc, const char* const* argv) {
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--lang") value = i + 1 < argc ? std::string(argv[++i]) : std::string();
        else if (arg.starts_with("--lang=")) value = std::string(arg.substr(7));
    }
    return value;
}

std::optional<Language> ParseLanguage(const std::string& value) {
    if (SameText(value, "ru")) return Language::Russian;
    if (SameText(value, "en")) return Language::English;
    return std::nullopt;
}

bool SpeaksEnglishWithoutToolkit(int argc, const char* const* argv) {
    if (const std::optional<std::string> lang = LangOption(argc, argv))
        return ParseLanguage(*lang) == Language::English;
    // Each variable the system's language is read from names English or the C locale: then
    // the toolkit's rule answers English too, whatever their order.
    auto english = [](std::string_view name) {
        const size_t end = std::min(name.find_first_of("_.@"), name.size());
        const std::string_view language = name.substr(0, end);
        return language == "en" || language == "C" || language == "POSIX";
    };
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        for (std::string_view rest = value; !rest.empty();) {
            const size_t colon = std::min(rest.find(':'), rest.size());
            if (colon > 0 && !english(rest.substr(0, colon))) return false;
            rest.remove_prefix(std::min(colon + 1, rest.size()));
        }
    }
    return true;
}

int AnswerCommandLine(int argc, const char* const* argv, std::string& out, std::string& err,
                      const CommandLineTools& tools) {
    Options o;
    try {
        o = Parse(argc, argv);
    } catch (const UsageError& e) {
        err += "Kodarix: " + e.message + "\n" +
               Words::translate("kx::CommandLine", "Try 'Kodarix --help'.\n");
        return 2;
    }
    if (o.help) {
        out += Usage();
        return 0;
    }
    if (o.version) {
        out += "Kodarix " KODARIX_VERSION "\n";
        return 0;
    }
    try {
        struct stat folder {};
        if (o.data && (::stat(o.data->empty() ? "." : o.data->c_str(), &folder) != 0 ||
                       !S_ISDIR(folder.st_mode))) {
            err +=
                "Kodarix: " + Fill(Words::translate("kx::CommandLine", "no folder %1"), *o.data) +
                "\n";
            return 2;
        }
        // The same data folder as the window would take, or the one named.
        if (const std::string problem = UseDataFolder(o.data); !problem.empty())
            err += "Kodarix: " + ScreenUtf8(problem) + "\n";
        if (!FileExists(ConfigPath())) {
            err += "Kodarix: " +
                   Fill(Words::translate("kx::CommandLine", "no config.ini in %1"), DataFolder()) +
                   "\n";
            return 2;
        }
        // The window reads an unreadable config.ini as empty (every value its default);
        // here that would answer from the wrong bases as if all were well.
        try {
            ReadWholeFile(ConfigPath());
        } catch (const Exception& e) {
            err += "Kodarix: " + ScreenUtf8(e.Message()) + "\n";
            return 2;
        }
        ResetSettings();
        if (o.import) {
            if (!tools.import) {
                err += "Kodarix: " +
                       Words::translate("kx::CommandLine", "this build imports no files") + "\n";
                return 2;
            }
            ReadGeneralSettings();
            const std::string as = Utf8ToCp1251(*o.as);
            if (Cp1251ToUtf8(as) != *o.as) {
                err += "Kodarix: " +
                       Fill(Words::translate("kx::CommandLine",
                                             "the name %1 holds a character Windows-1251 lacks"),
                            *o.as) +
                       "\n";
                return 2;
            }
            const size_t rows = tools.import(*o.import, as, o.columns);
            out += Fill(Words::translate("kx::CommandLine", "%1 rows imported into the base %2"),
                        std::to_string(rows), *o.as) +
                   "\n";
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
            const std::string wanted = Utf8ToCp1251(*o.base);
            const int at = FindBaseIndex(names, wanted);
            names = {at >= 0 ? names[static_cast<size_t>(at)] : wanted};
        }

        const bool byCode = o.find.has_value();
        const std::string text = byCode ? *o.find : o.type.value_or(std::string());
        const bool streamed = tools.reading == BaseReading::Streamed && !o.photo && !o.similar;
        bool failed = false;
        std::vector<std::unique_ptr<IndexedBase>> bases;
        std::vector<const IndexedBase*> searched;
        std::vector<std::string> searchedNames;
        for (const std::string& name : names) {
            const std::string path = BaseFilePath(name);
            try {
                if (!FileExists(path)) throw EFOpenError(NoBaseFileText(path));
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
                err += "Kodarix: " + Cp1251ToUtf8(name) + ": " +
                       ScreenUtf8(ErrorText(std::current_exception())) + "\n";
                failed = true;
            }
        }

        MatchQuery query;
        query.text = text;
        query.column = byCode || o.photo ? 0 : 1;
        query.widest = o.similar ? MatchKind::Near : MatchKind::Exact;
        if (o.package) query.filter.package = *o.package;
        query.filter.pins = o.pins;
        if (query.filter.Active()) query.filter.aliases = DataFolderPackageAliases();
        std::vector<Match> matches;
        PhotoLookup photoFound;
        std::vector<PhotoReading>& readings = photoFound.readings;
        std::vector<size_t>& readingOf = photoFound.readingOf;  // the reading behind each match
        if (o.photo) {
            if (!tools.photo) {
                err += "Kodarix: " +
                       Words::translate("kx::CommandLine", "this build reads no photos") + "\n";
                return 2;
            }
            photoFound = tools.photo(*o.photo, searched, query);
            if (readings.empty()) err += "Kodarix: " + photoFound.note + "\n";
            Header(out, "reading\tconfidence\n", o.csv);
            for (const PhotoReading& c : readings) {
                char confidence[32];
                std::snprintf(confidence, sizeof confidence, "%.2f", c.confidence);
                Line(out, {c.code, confidence}, o.csv);
            }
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
            const std::string kind(KindWord(m.kind));
            const std::string why = ReasonText(m.reason, Language::English);
            if (m.kind == MatchKind::Computed) {
                const ComputedValue& v = m.value;
                Line(out,
                     {"-",
                      query.text,
                      std::string(ComputedKindName(v.kind, Language::English)) + " " +
                          FormatValue(v),
                      {},
                      {},
                      {},
                      v.rule,
                      kind,
                      why,
                      {}},
                     o.csv);
                continue;
            }
            rowMatched = true;
            const BaseTable& t = searched[m.base]->Table();
            auto field = [&](long col) {
                return col < 0 ? std::string()
                               : BaseUtf8(t.Encoding(), t.Field(m.line, static_cast<size_t>(col)));
            };
            std::vector<std::string> fields = {Cp1251ToUtf8(searchedNames[m.base]),
                                               field(0),
                                               field(1),
                                               field(2),
                                               field(3),
                                               field(4),
                                               field(5),
                                               kind,
                                               why,
                                               field(sources[m.base])};
            if (o.photo) fields.push_back(readings[readingOf[i]].code);
            Line(out, fields, o.csv);
        }
        if (failed) return 2;
        return rowMatched ? 0 : 1;
    } catch (...) {
        err += "Kodarix: " + ScreenUtf8(ErrorText(std::current_exception())) + "\n";
    }
    return 2;
}

std::optional<int> QuickAnswer(int argc, const char* const* argv, std::string& out,
                               std::string& err) {
    if (!SpeaksEnglishWithoutToolkit(argc, argv) || WantsPhoto(argc, argv) ||
        HasOption(argc, argv, "--import"))
        return std::nullopt;
    ResetToolkitWanted();
    const int code = AnswerCommandLine(argc, argv, out, err, {});
    if (ToolkitWanted()) return std::nullopt;
    return code;
}

}  // namespace kx
