#include "temp_dir.h"

#include "fixture_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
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
    if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write " + relative);
}

std::string TempDir::Read(const std::string& relative) const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_ + relative, error)) return {};
    return ReadNativeFile(path_ + relative);
}

}  // namespace kx::test
