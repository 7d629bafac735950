#include "dialogs.h"

#include "cp1251.h"
#include "errors.h"
#include "files.h"

#include <QProcess>
#include <QString>
#include <QUrl>

#include <cstdio>

namespace kx {

namespace {

// Before a window exists (or in a tool) reports go to the console.
class ConsoleDialogs : public DialogService {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", ToUnicode(text).toLocal8Bit().constData());
    }
    void ShowError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", ToUnicode(message).toLocal8Bit().constData());
    }
};

// xdg-open with the target as one argument: no shell command line is ever built from data.
class DesktopShell : public ShellService {
public:
    void Open(const std::string& target) override {
        QString arg;
        if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) {
            arg = ToUnicode(target);
        } else {
            // A local file: handed over as a file URL, so a name starting with "-" is no option.
            arg = QUrl::fromLocalFile(QString::fromUtf8(NativePath(target)))
                      .toString(QUrl::FullyEncoded);
        }
        if (arg.startsWith('-')) arg.prepend("./");
        QProcess::startDetached(QStringLiteral("xdg-open"), {arg});
    }
};

ConsoleDialogs g_console;
DesktopShell g_desktop;
DialogService* g_dialogs = &g_console;
ShellService* g_shell = &g_desktop;

}  // namespace

DialogService& Dialogs() { return *g_dialogs; }
void SetDialogs(DialogService* service) { g_dialogs = service ? service : &g_console; }
ShellService& Shell() { return *g_shell; }
void SetShell(ShellService* service) { g_shell = service ? service : &g_desktop; }

void ShowErrorBox(const std::string& message) { Dialogs().ShowError(WithFullStop(message)); }

}  // namespace kx
