// kodarix-picture, run as a developer runs it: the PNG it writes for a picture file.
#include "pictures/ico/icon_writer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace kx::test {
namespace {

// An icon whose only entry is not the standard 32 x 32 is written at the entry's own size.
TEST(PictureTool, IconIsWrittenAtTheSizeOfItsChosenEntry) {
    constexpr QRgb kRed = 0xffff0000u;
    for (int size : {16, 48}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString in = dir.filePath("one.ico"), out = dir.filePath("one.png");
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = IconFile({Solid(size, kRed)});
        file.write(bytes.data(), qint64(bytes.size()));
        file.close();

        QProcess tool;
        tool.start(KODARIX_PICTURE_TOOL, {"render", in, out});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QImage png(out);
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), QSize(size, size));
        EXPECT_EQ(png.pixel(size - 1, size - 1), kRed) << "the entry's last pixel";
    }
}

}  // namespace
}  // namespace kx::test
