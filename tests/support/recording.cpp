#include "recording.h"

#include "platform/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace kx::test {

TempDir::TempDir() {
    QTemporaryDir dir(QDir::tempPath() + "/kodarix-test-XXXXXX");
    dir.setAutoRemove(false);
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    path_ = dir.path().toStdString() + "/";
}

TempDir::~TempDir() { QDir(QString::fromStdString(path_)).removeRecursively(); }

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
    const QString full = QString::fromStdString(path_ + relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + relative);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string TempDir::Read(const std::string& relative) const {
    QFile f(QString::fromStdString(path_ + relative));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

std::string Cp(const char* utf8) { return FromUnicode(QString::fromUtf8(utf8)); }

}  // namespace kx::test
