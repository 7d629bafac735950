#include "base/import.h"

#include "base/base_edit.h"
#include "base/base_file.h"
#include "platform/cp1251.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <array>

namespace kx {

namespace {

struct RoleText {
    ColumnRole role;
    const char* name;     // in --columns
    const char* caption;  // in the window and the base's header
    const char* aliases;  // header captions taken for it, "|" between them
};
const RoleText kRoles[] = {
    {ColumnRole::Code, "code", QT_TRANSLATE_NOOP("kx::Import", "Код"),
     "код|code|marking|marking code|маркировка|smd-code|smd code"},
    {ColumnRole::Type, "type", QT_TRANSLATE_NOOP("kx::Import", "Тип"),
     "тип|type|part|part number|part type|тип прибора"},
    {ColumnRole::Maker, "maker", QT_TRANSLATE_NOOP("kx::Import", "Производитель"),
     "производитель|manufacturer|maker|vendor"},
    {ColumnRole::Pinout, "pinout", QT_TRANSLATE_NOOP("kx::Import", "Цоколевка"),
     "цоколевка|цоколёвка|pin-out|pinout"},
    {ColumnRole::Package, "package", QT_TRANSLATE_NOOP("kx::Import", "Корпус"),
     "корпус|package|case"},
    {ColumnRole::Parameters, "parameters", QT_TRANSLATE_NOOP("kx::Import", "Параметры"),
     "параметры|parameters|description"},
    {ColumnRole::Source, "source", QT_TRANSLATE_NOOP("kx::Import", "Источник"),
     "источник|source|url"},
    {ColumnRole::Notes, "notes", QT_TRANSLATE_NOOP("kx::Import", "Примечание"),
     "примечание|notes|note|comment"},
    {ColumnRole::Extra, "extra", QT_TRANSLATE_NOOP("kx::Import", "(свой столбец)"), ""},
    {ColumnRole::Skip, "-", QT_TRANSLATE_NOOP("kx::Import", "(пропустить)"), ""},
};

const RoleText& Text(ColumnRole role) { return kRoles[static_cast<size_t>(role)]; }

[[noreturn]] void Refuse(const QString& text) { throw EBaseRefused(FromUnicode(text)); }

}  // namespace

std::string_view RoleName(ColumnRole role) { return Text(role).name; }
// The window shows the caption in its own language; the base's header keeps the Russian one.
QString RoleCaption(ColumnRole role) {
    return QCoreApplication::translate("kx::Import", Text(role).caption);
}

std::vector<ColumnRole> GuessRoles(const CsvTable& table) {
    std::vector<ColumnRole> roles(table.ColumnCount(), ColumnRole::Extra);
    std::array<bool, 8> taken{};
    bool any = false;
    for (size_t c = 0; c < roles.size(); ++c) {
        const std::string_view h = table.Header(c);
        const QString caption =
            QString::fromUtf8(h.data(), static_cast<qsizetype>(h.size())).trimmed().toLower();
        for (size_t r = 0; r < taken.size(); ++r) {
            if (taken[r]) continue;
            const QStringList aliases = QString::fromUtf8(kRoles[r].aliases).split(u'|');
            if (aliases.contains(caption)) {
                roles[c] = kRoles[r].role;
                taken[r] = any = true;
                break;
            }
        }
    }
    if (!any)
        for (size_t c = 0; c < roles.size() && c < 6; ++c) roles[c] = kRoles[c].role;
    return roles;
}

std::vector<ColumnRole> RolesFromList(std::string_view list, const CsvTable& table) {
    std::vector<ColumnRole> roles = GuessRoles(table);
    const QStringList names =
        QString::fromUtf8(list.data(), static_cast<qsizetype>(list.size())).split(u',');
    if (static_cast<size_t>(names.size()) > roles.size())
        Refuse(QCoreApplication::translate("kx::CommandLine",
                                           "--columns names %1 columns, the file has %2")
                   .arg(names.size())
                   .arg(roles.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed().toLower();
        bool known = false;
        for (const RoleText& r : kRoles)
            if (name == QString::fromUtf8(r.name) ||
                (name.isEmpty() && r.role == ColumnRole::Skip)) {
                roles[static_cast<size_t>(i)] = r.role;
                known = true;
            }
        if (!known) {
            QStringList all;
            for (const RoleText& r : kRoles) all << QString::fromUtf8(r.name);
            Refuse(QCoreApplication::translate("kx::CommandLine",
                                               "--columns: unknown column \"%1\" (known: %2)")
                       .arg(names[i], all.join(QStringLiteral(", "))));
        }
    }
    // A role the list gave away elsewhere leaves the guessed column it came from.
    for (size_t i = static_cast<size_t>(names.size()); i < roles.size(); ++i)
        for (qsizetype j = 0; j < names.size(); ++j)
            if (roles[static_cast<size_t>(j)] == roles[i] && roles[i] < ColumnRole::Extra)
                roles[i] = ColumnRole::Extra;
    return roles;
}

std::string BuildImportedBase(const CsvTable& table, const std::vector<ColumnRole>& roles) {
    std::array<long, 8> at;
    at.fill(-1);
    std::vector<size_t> extra;
    for (size_t c = 0; c < roles.size() && c < table.ColumnCount(); ++c) {
        const ColumnRole r = roles[c];
        if (r == ColumnRole::Extra) extra.push_back(c);
        if (r >= ColumnRole::Extra) continue;
        long& slot = at[static_cast<size_t>(r)];
        if (slot >= 0)
            Refuse(QCoreApplication::translate("kx::Import", "Столбец «%1» назначен дважды.")
                       .arg(RoleCaption(r)));
        slot = static_cast<long>(c);
    }
    if (at[0] < 0)
        Refuse(
            QCoreApplication::translate("kx::Import", "Ни один столбец файла не назначен кодом."));

    // The base's columns in order, each the file column it takes (-1: empty), and captions.
    std::vector<long> from(at.begin(), at.begin() + 7);
    std::vector<std::string> captions;
    for (size_t r = 0; r < 7; ++r) captions.push_back(kRoles[r].caption);
    if (at[7] >= 0) {
        from.push_back(at[7]);
        captions.push_back(kRoles[7].caption);
    }
    for (const size_t c : extra) {
        from.push_back(static_cast<long>(c));
        captions.emplace_back(table.Header(c));
    }

    auto check = [&](std::string_view field, size_t line, const std::string& caption) {
        if (field.find_first_of(";\r\n") != std::string_view::npos)
            throw ECsvError(line, FromUnicode(QCoreApplication::translate(
                                                  "kx::Csv",
                                                  "the field \"%1\" holds a \";\" or a line "
                                                  "break, which a base file cannot hold")
                                                  .arg(QString::fromUtf8(caption))));
    };
    std::string out = "\xEF\xBB\xBF";
    std::vector<std::string_view> fields;
    for (size_t i = 0; i < captions.size(); ++i) {
        check(captions[i], table.HeaderLine(), captions[i]);
        fields.push_back(captions[i]);
    }
    out += JoinFields(fields) + "\r\n";
    for (size_t row = 0; row < table.RowCount(); ++row) {
        fields.clear();
        for (size_t i = 0; i < from.size(); ++i) {
            const std::string_view v =
                from[i] < 0 ? std::string_view() : table.Cell(row, static_cast<size_t>(from[i]));
            check(v, table.Line(row), captions[i]);
            fields.push_back(v);
        }
        const std::string line = JoinFields(fields);
        if (!line.empty()) out += line + "\r\n";
    }
    return out;
}

}  // namespace kx
