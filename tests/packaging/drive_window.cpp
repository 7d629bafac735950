// Preloaded (LD_PRELOAD) into the unpacked program by the packaging test, so that the
// installed executable runs unchanged while the test drives its window as a user would.
// KODARIX_DRIVE says what to do once the window is up:
//   "report"      print the base shown in the base selector and close the window
//   "type:LETTER" also type LETTER into the base selector (type-ahead picks a base),
//                 print the base again, and close the window
// A modal box that comes up (a message or an error) is printed and ends the program with
// status 3; a window that never comes up ends it with status 4.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void EndOnModalBox() {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    Print(QStringLiteral("modal box:"));
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) Print(label->text());
    ::_exit(3);
}

QComboBox* BaseSelector() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* combo = top->findChild<QComboBox*>(QStringLiteral("SpisokBases"))) return combo;
    return nullptr;
}

void Drive() {
    const std::string what = std::getenv("KODARIX_DRIVE") ? std::getenv("KODARIX_DRIVE") : "";
    // Boxes raised inside a handler run their own event loop, where this timer still fires.
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, &EndOnModalBox);
    watch->start(50);
    EndOnModalBox();

    QComboBox* bases = BaseSelector();
    if (!bases) {
        Print(QStringLiteral("no base selector"));
        ::_exit(4);
    }
    Print(QStringLiteral("base: ") + bases->currentText());
    if (what.rfind("type:", 0) == 0) {
        const QString letter = QString::fromUtf8(what.substr(5));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
        QCoreApplication::sendEvent(bases, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, letter);
        QCoreApplication::sendEvent(bases, &release);
        Print(QStringLiteral("base: ") + bases->currentText());
    }
    for (QWidget* top : QApplication::topLevelWidgets()) top->close();
    QCoreApplication::quit();
}

void Start() {
    QTimer::singleShot(0, &Drive);
    QTimer::singleShot(60000, [] {
        Print(QStringLiteral("the window did not come up"));
        ::_exit(4);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
