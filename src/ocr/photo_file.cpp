#include "ocr/photo_file.h"

#include "platform/cp1251.h"
#include "platform/files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace kx {

namespace {

[[noreturn]] void Fail(const QString& message) { throw EPhotoError(FromUnicode(message)); }

// The size that keeps the picture's shape within `pixels`.
QSize Within(QSize size, long long pixels) {
    const double area = double(size.width()) * size.height();
    if (area <= double(pixels)) return size;
    const double f = std::sqrt(double(pixels) / area);
    return {std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f))};
}

}  // namespace

QImage LoadPhoto(const QString& path, const PhotoLimits& limits) {
    const QByteArray native = path.toUtf8();
    // Non-blocking, so that a pipe named like a photo cannot hold the program; checked to be
    // a regular file before one byte is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        Fail(QCoreApplication::translate("kx::PhotoFile", "Не удалось открыть «%1»: %2")
                 .arg(path, QString::fromStdString(SystemErrorText(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(QCoreApplication::translate("kx::PhotoFile", "«%1» — не файл с изображением")
                 .arg(path));
    }
    if (static_cast<unsigned long long>(st.st_size) > limits.maxFileBytes) {
        ::close(fd);
        Fail(QCoreApplication::translate("kx::PhotoFile",
                                         "Файл «%1» слишком велик для фотографии (%2 МБ)")
                 .arg(path)
                 .arg(st.st_size >> 20));
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            Fail(QCoreApplication::translate("kx::PhotoFile", "Ошибка чтения «%1»: %2")
                     .arg(path, QString::fromStdString(SystemErrorText(err))));
        }
        if (n == 0) break;  // shrank while being read: decode what is there
        done += n;
    }
    ::close(fd);
    bytes.resize(done);
    return DecodePhoto(bytes, limits);
}

QImage DecodePhoto(const QByteArray& bytes, const PhotoLimits& limits) {
    if (static_cast<size_t>(bytes.size()) > limits.maxFileBytes)
        Fail(QCoreApplication::translate("kx::PhotoFile", "Изображение слишком велико (%1 МБ)")
                 .arg(bytes.size() >> 20));
    QByteArray data = bytes;  // the buffer device wants a non-const array; shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The header's size first: a declared giant is refused before its pixels cost anything.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        Fail(QCoreApplication::translate("kx::PhotoFile",
                                         "Это не изображение или его формат не поддерживается"));
    const long long pixels = static_cast<long long>(declared.width()) * declared.height();
    if (pixels > limits.maxDeclaredPixels)
        Fail(QCoreApplication::translate(
                 "kx::PhotoFile", "Изображение слишком велико: %1 × %2 точек (не более %3 Мпикс)")
                 .arg(declared.width())
                 .arg(declared.height())
                 .arg(limits.maxDeclaredPixels / 1'000'000));
    if (pixels > static_cast<long long>(bytes.size()) * limits.maxPixelsPerByte)
        Fail(QCoreApplication::translate(
                 "kx::PhotoFile",
                 "Изображение повреждено: заголовок обещает %1 × %2 точек, а в файле "
                 "всего %3 байт")
                 .arg(declared.width())
                 .arg(declared.height())
                 .arg(bytes.size()));
    // JPEG decodes straight at the smaller size; other formats are scaled after decoding,
    // within the allocation limit.
    const QSize kept = Within(declared, limits.keptPixels);
    if (kept != declared) reader.setScaledSize(kept);
    // The limit is the process's; photos are decoded on one thread at a time.
    const int oldLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(limits.allocationMB);
    QImage image = reader.read();
    QImageReader::setAllocationLimit(oldLimit);
    if (image.isNull())
        Fail(QCoreApplication::translate("kx::PhotoFile", "Не удалось прочитать изображение: %1")
                 .arg(reader.errorString()));
    return FitPhoto(image, limits);
}

QImage FitPhoto(const QImage& image, const PhotoLimits& limits) {
    if (image.isNull()) Fail(QCoreApplication::translate("kx::PhotoFile", "Пустое изображение"));
    QImage fitted = image;
    const QSize kept = Within(image.size(), limits.keptPixels);
    if (kept != image.size())
        fitted = image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return fitted.convertToFormat(QImage::Format_RGB32);
}

}  // namespace kx
