#include "app_fixture.h"

#include "platform/files.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

namespace kx::test {

std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

std::string ConfigIni(std::initializer_list<std::string> general,
                      std::initializer_list<std::string> bases,
                      std::initializer_list<std::string> search) {
    std::string out = "[General]\r\n";
    for (const std::string& l : general) out += l + "\r\n";
    out += "[Bases]\r\n";
    for (const std::string& l : bases) out += l + "\r\n";
    out += "[Search]\r\n";
    for (const std::string& l : search) out += l + "\r\n";
    return out;
}

std::string BitmapFile(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

AppTest::AppTest() { SetDataFolder(dir.path()); }

AppTest::~AppTest() { form.reset(); }

TForm1& AppTest::Start() {
    form = std::make_unique<TForm1>();
    return *form;
}

void AppTest::ShowActive() {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

int& AppTest::CountRowEvents() {
    auto handler = form->Table->OnClick;
    form->Table->OnClick = [this, handler] {
        ++rowEvents;
        handler();
    };
    return rowEvents;
}

std::vector<Report> AppTest::TakeReports() {
    std::vector<Report> out;
    out.swap(dialogs.reports);
    return out;
}

}  // namespace kx::test
