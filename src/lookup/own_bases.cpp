#include "lookup/own_bases.h"

#include "base/csv.h"
#include "base/import.h"
#include "config/ini_file.h"
#include "config/selectors.h"
#include "config/settings.h"
#include "platform/cp1251.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace kx {

namespace {

constexpr const char* kOwnSection = "OwnBases";
// A base file read for a write is held whole in memory, as a load holds it.
constexpr size_t kMaxBaseBytes = size_t(1) << 31;

std::string Cp(const char* utf8) { return FromUnicode(QString::fromUtf8(utf8)); }

// A described path relative to a folder: "\" to "/", 1251 to UTF-8.
std::string NativePart(const std::string& described) {
    std::string s = described;
    for (char& c : s)
        if (c == '\\') c = '/';
    return ToUnicode(s).toUtf8().toStdString();
}

[[noreturn]] void Unwritable(const std::string& described) {
    throw EWriteError(Format("Unable to write to %s", described));
}

// New base folders of runs that were killed while filling them: ".<name>.<pid>.<n>.new",
// ours, their process gone. Another user's, and those of a running program, stay.
void RemoveUnfinishedBases() {
    const QDir data(QString::fromUtf8(DataFolder()));
    for (const QString& entry :
         data.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QStringList parts = entry.split(u'.');
        if (parts.size() < 5 || !entry.startsWith(u'.') || parts.back() != QLatin1String("new"))
            continue;
        bool isPid = false, isTag = false;
        const long long pid = parts[parts.size() - 3].toLongLong(&isPid);
        parts[parts.size() - 2].toULongLong(&isTag);
        if (!isPid || !isTag || pid <= 0 || pid == ::getpid()) continue;
        const std::string path = DataFolder() + entry.toUtf8().toStdString();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        QDir(QString::fromUtf8(path)).removeRecursively();
    }
}

// Reads an own base's file, lets `edit` make the new text, and replaces the file with it.
template <class Edit>
void EditOwn(const std::string& name, Edit&& edit) {
    if (!IsOwnBase(name))
        throw EBaseRefused(FromUnicode(
            QCoreApplication::translate("kx::OwnBases",
                                        "База «%1» не ваша: программа пишет только в базы, "
                                        "перечисленные в [OwnBases] файла config.ini.")
                .arg(ToUnicode(name))));
    const std::string described = BaseFilePath(name);
    const std::string native = NativePath(described);
    const std::string text = edit(ReadRegularFile(native, kMaxBaseBytes));
    if (!ReplaceNativeFileContents(native, text)) Unwritable(described);
}

}  // namespace

std::string DefaultOwnBase() { return Cp("Мои коды"); }

bool IsShippedBase(const std::string& name) {
    for (const char* shipped : {"Base1", "Zener", "Transistors", "Diodes", "ICs"})
        if (SameText(name, shipped)) return true;
    return false;
}

bool IsOwnBase(const std::string& name) {
    if (name.empty() || IsShippedBase(name)) return false;
    const std::string mark = IniFile(ConfigPath()).ReadString(kOwnSection, name, "");
    return !mark.empty() && mark != "0";
}

std::vector<std::string> OwnBases() {
    std::vector<std::string> own;
    for (const std::string& line : ReadBaseLines())
        if (IsOwnBase(LineValue(line))) own.push_back(LineValue(line));
    return own;
}

std::string NewBaseNameProblem(const std::string& name) {
    const QString text = ToUnicode(name);
    if (text.isEmpty())
        return FromUnicode(QCoreApplication::translate("kx::OwnBases", "Имя базы пусто."));
    if (text.trimmed() != text)
        return FromUnicode(QCoreApplication::translate(
            "kx::OwnBases", "Имя базы не может начинаться или кончаться пробелом."));
    if (text.startsWith(u'.'))
        return FromUnicode(
            QCoreApplication::translate("kx::OwnBases", "Имя базы не может начинаться с точки."));
    if (text.size() > 100)
        return FromUnicode(
            QCoreApplication::translate("kx::OwnBases", "Имя базы длиннее 100 знаков."));
    for (const QChar c : text)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|=;[]").contains(c))
            return FromUnicode(
                QCoreApplication::translate("kx::OwnBases", "Имя базы не может содержать «%1».")
                    .arg(c.unicode() < 0x20
                             ? QCoreApplication::translate("kx::OwnBases", "управляющий знак")
                             : QString(c)));
    // Named as it is there, which may differ from the name asked for in letter case.
    if (const std::string found = FindEntryWithoutCase(DataFolder(), text.toUtf8().toStdString());
        !found.empty())
        return FromUnicode(QCoreApplication::translate(
                               "kx::OwnBases", "В папке данных уже есть «%1»: выберите другое имя.")
                               .arg(QString::fromUtf8(found)));
    for (const std::string& line : ReadBaseLines())
        if (SameText(LineValue(line), name))
            return FromUnicode(
                QCoreApplication::translate("kx::OwnBases",
                                            "База «%1» уже есть в [Bases]: выберите другое имя.")
                    .arg(ToUnicode(LineValue(line))));
    return {};
}

void CreateOwnBase(const std::string& name, const std::string& baseBytes) {
    if (const std::string problem = NewBaseNameProblem(name); !problem.empty())
        throw EBaseRefused(problem);
    const std::string folder = DataFolder() + name;  // described (data folder native)
    const std::string nativeName = ToUnicode(name).toUtf8().toStdString();
    const std::string finalPath = DataFolder() + nativeName;
    RemoveUnfinishedBases();
    std::random_device random;
    const std::string temp = DataFolder() + "." + nativeName + "." + std::to_string(::getpid()) +
                             "." + std::to_string(random()) + ".new";
    if (::mkdir(temp.c_str(), 0777) != 0) Unwritable(folder);
    auto cleanUp = [&](const std::string& path) {
        QDir(QString::fromUtf8(path)).removeRecursively();
    };
    const CurrentSettings& s = Settings();
    for (const std::string& pictures : {s.CorpusImage, s.CokolImage}) {
        const std::string part = NativePart(pictures);
        if (part.empty() || part.find("..") != std::string::npos) continue;
        if (!QDir().mkpath(QString::fromUtf8(temp + "/" + part))) {
            cleanUp(temp);
            Unwritable(folder);
        }
    }
    const std::string file = temp + "/" + NativePart(s.SmdBase);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool written = fd >= 0 && WriteAll(fd, baseBytes.data(), baseBytes.size()) && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
        cleanUp(temp);
        Unwritable(folder);
    }
    SyncFolder(temp);
    // Never over an entry that appeared meanwhile (rename would take an empty folder's place).
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        cleanUp(temp);
        if (err == EEXIST) throw EBaseRefused(NewBaseNameProblem(name));
        Unwritable(folder);
    }
    SyncFolder(DataFolder());

    // The key of [Bases] only has to be unique there.
    IniFile ini(ConfigPath());
    const std::vector<std::string> keys = ini.ReadSection("Bases");
    std::string key = name;
    for (int n = 2;; ++n) {
        bool used = false;
        for (const std::string& k : keys) used = used || SameText(k, key);
        if (!used) break;
        key = name + " " + std::to_string(n);
    }
    try {
        ini.WriteStrings({{"Bases", key, name}, {kOwnSection, name, "1"}});
    } catch (const EIniFileException&) {
        cleanUp(finalPath);
        SyncFolder(DataFolder());
        throw;
    }
}

void AppendCodeRow(const std::string& name, const CodeRow& row) {
    bool listed = false;
    for (const std::string& line : ReadBaseLines())
        listed = listed || SameText(LineValue(line), name);
    if (!IsOwnBase(name) && !listed && !IsShippedBase(name) &&
        FindEntryWithoutCase(DataFolder(), ToUnicode(name).toUtf8().toStdString()).empty()) {
        CreateOwnBase(name, NewBaseText(row));
        return;
    }
    EditOwn(name, [&](std::string text) { return WithRowAppended(std::move(text), row); });
}

void ReplaceCodeRow(const std::string& name, size_t line, const std::vector<std::string>& seen,
                    const CodeRow& row) {
    EditOwn(name,
            [&](std::string text) { return WithRowReplaced(std::move(text), line, seen, row); });
}

void DeleteCodeRow(const std::string& name, size_t line, const std::vector<std::string>& seen) {
    EditOwn(name, [&](std::string text) { return WithRowDeleted(std::move(text), line, seen); });
}

size_t ImportFile(const std::string& nativeFile, const std::string& name,
                  const std::optional<std::string>& columns) {
    if (const std::string problem = NewBaseNameProblem(name); !problem.empty())
        throw EBaseRefused(problem);
    const CsvTable table = CsvTable::Parse(ReadRegularFile(nativeFile, CsvTable::kMaxBytes));
    const std::vector<ColumnRole> roles =
        columns ? RolesFromList(*columns, table) : GuessRoles(table);
    const std::string base = BuildImportedBase(table, roles);
    CreateOwnBase(name, base);
    size_t rows = 0;
    for (const char c : base) rows += c == '\n';
    return rows - 1;
}

}  // namespace kx
