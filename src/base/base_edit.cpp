#include "base/base_edit.h"

#include "platform/cp1251.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace kx {

namespace {

// Where each line of a base's text runs, by the line rule of the base file.
struct Span {
    size_t begin, end, next;  // next: the first byte after its break
};
std::vector<Span> Spans(std::string_view text) {
    std::vector<Span> spans;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        size_t next = end;
        if (end < text.size())
            next = end +
                   ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        spans.push_back({pos, end, next});
        pos = next;
    }
    return spans;
}

// The break the file uses already (its first one), CR LF in a file without any.
std::string_view BreakOf(std::string_view text) {
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\r\n";
    if (text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

std::string Join(const std::vector<std::string>& fields) {
    return JoinFields({fields.begin(), fields.end()});
}

const char* const kFieldNames[] = {QT_TRANSLATE_NOOP("kx::BaseEdit", "Код"),
                                   QT_TRANSLATE_NOOP("kx::BaseEdit", "Тип"),
                                   QT_TRANSLATE_NOOP("kx::BaseEdit", "Производитель"),
                                   QT_TRANSLATE_NOOP("kx::BaseEdit", "Цоколевка"),
                                   QT_TRANSLATE_NOOP("kx::BaseEdit", "Корпус"),
                                   QT_TRANSLATE_NOOP("kx::BaseEdit", "Параметры"),
                                   QT_TRANSLATE_NOOP("kx::BaseEdit", "Источник")};

// The seven values as the base's bytes; a value the base cannot hold is refused.
std::vector<std::string> RowBytes(BaseEncoding encoding, const CodeRow& row) {
    const QString* values[] = {&row.code,    &row.type,       &row.maker, &row.pinout,
                               &row.package, &row.parameters, &row.source};
    std::vector<std::string> out;
    for (size_t i = 0; i < 7; ++i) {
        const QString v = values[i]->trimmed();
        const QString field = QCoreApplication::translate("kx::BaseEdit", kFieldNames[i]);
        for (const QChar c : v)
            if (c == u';' || c == u'\r' || c == u'\n' || c == u'\0')
                throw EBaseRefused(
                    FromUnicode(QCoreApplication::translate(
                                    "kx::BaseEdit",
                                    "Поле «%1» не может содержать «;» или перевод строки: "
                                    "в файле базы они разделяют поля и строки.")
                                    .arg(field)));
        if (encoding == BaseEncoding::Cp1251 && ToUnicode(FromUnicode(v)) != v) {
            QString missing;
            for (const QChar c : v)
                if (ToUnicode(FromUnicode(QString(c))) != QString(c)) {
                    missing = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                    break;
                }
            throw EBaseRefused(
                FromUnicode(QCoreApplication::translate(
                                "kx::BaseEdit",
                                "В поле «%1» есть символ %2, которого нет в кодировке базы "
                                "(Windows-1251). Замените его или добавьте код в базу в UTF-8.")
                                .arg(field, missing.toUpper())));
        }
        out.push_back(BaseBytes(encoding, v));
    }
    return out;
}

// A base's text taken apart into its lines, and its encoding.
struct Text {
    std::string bytes;
    BaseEncoding encoding;
    std::vector<Span> spans;

    explicit Text(std::string t) : bytes(std::move(t)), encoding(DetectEncoding(bytes)) {
        if (bytes.find('\0') != std::string::npos)
            throw EBaseRefused(FromUnicode(QCoreApplication::translate(
                "kx::BaseEdit",
                "В файле базы есть нулевой байт: всё после него не видно, "
                "программа его не меняет.")));
        spans = Spans(bytes);
    }
    std::string_view Line(size_t i) const {
        return std::string_view(bytes).substr(spans[i].begin, spans[i].end - spans[i].begin);
    }
};

// The new line for a row, over the fields it had (further columns kept); the header gains
// the source column when a source is given and it has none.
std::string BuildLine(Text& t, std::vector<std::string> fields, const CodeRow& row) {
    const std::vector<std::string> values = RowBytes(t.encoding, row);
    std::vector<std::string_view> header;
    if (!t.spans.empty()) header = SplitFields(t.Line(0));
    long source = SourceColumnOf(t.encoding, header);
    if (source < 0 && !values[6].empty()) {
        std::vector<std::string> captions(header.begin(), header.end());
        captions.resize(std::max<size_t>(captions.size(), 6));
        captions.push_back(BaseBytes(t.encoding, SourceCaption()));
        source = static_cast<long>(captions.size() - 1);
        const std::string line = Join(captions);
        if (t.spans.empty()) t.bytes = line + std::string(BreakOf(t.bytes));
        else t.bytes.replace(t.spans[0].begin, t.spans[0].end - t.spans[0].begin, line);
        t.spans = Spans(t.bytes);
    }
    fields.resize(std::max<size_t>(fields.size(), 6));
    for (size_t i = 0; i < 6; ++i) fields[i] = values[i];
    if (source >= 0) {
        if (fields.size() <= static_cast<size_t>(source))
            fields.resize(static_cast<size_t>(source) + 1);
        fields[static_cast<size_t>(source)] = values[6];
    }
    return Join(fields);
}

// The line a caller edits, checked against what the caller showed.
void CheckSeen(const Text& t, size_t line, const std::vector<std::string>& seen) {
    bool same = line >= 1 && line < t.spans.size();
    if (same) {
        const auto now = SplitFields(t.Line(line));
        same = now.size() == seen.size() && std::equal(now.begin(), now.end(), seen.begin());
    }
    if (!same)
        throw EBaseRefused(FromUnicode(
            QCoreApplication::translate("kx::BaseEdit",
                                        "Строка базы изменилась с тех пор, как её показали: поиск "
                                        "обновлён, повторите правку.")));
}

}  // namespace

CodeRow ReadCodeRow(const BaseTable& t, size_t line) {
    auto cell = [&](long col) {
        return col < 0 ? QString()
                       : BaseText(t.Encoding(), t.Field(line, static_cast<size_t>(col)));
    };
    return {cell(0), cell(1), cell(2), cell(3), cell(4), cell(5), cell(SourceColumn(t))};
}

std::string NewBaseText(const CodeRow& row) {
    const std::vector<std::string> captions(std::begin(kFieldNames), std::end(kFieldNames));
    // The names are UTF-8 already, and the mark makes the base read as UTF-8.
    Text t("\xEF\xBB\xBF" + Join(captions) + "\r\n");
    return t.bytes + BuildLine(t, {}, row) + "\r\n";
}

std::string WithRowAppended(std::string text, const CodeRow& row) {
    Text t(std::move(text));
    const std::string line = BuildLine(t, {}, row);
    if (!t.bytes.empty() && t.bytes.back() != '\n' && t.bytes.back() != '\r')
        t.bytes += BreakOf(t.bytes);
    const std::string br(BreakOf(t.bytes));
    return t.bytes + line + br;
}

std::string WithRowReplaced(std::string text, size_t line, const std::vector<std::string>& seen,
                            const CodeRow& row) {
    Text t(std::move(text));
    CheckSeen(t, line, seen);
    const std::string replaced = BuildLine(t, seen, row);  // may grow the header
    t.bytes.replace(t.spans[line].begin, t.spans[line].end - t.spans[line].begin, replaced);
    return t.bytes;
}

std::string WithRowDeleted(std::string text, size_t line, const std::vector<std::string>& seen) {
    Text t(std::move(text));
    CheckSeen(t, line, seen);
    t.bytes.erase(t.spans[line].begin, t.spans[line].next - t.spans[line].begin);
    return t.bytes;
}

}  // namespace kx
