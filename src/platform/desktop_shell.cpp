// The desktop's opener, apart from the reports: it needs the toolkit, they do not.
#include "dialogs.h"

#include "cp1251.h"
#include "files.h"

#include <QProcess>
#include <QString>
#include <QUrl>

namespace kx {

namespace {

// xdg-open with the target as one argument: no shell command line is ever built from data.
class DesktopShell : public ShellService {
public:
    void Open(const std::string& target) override {
        const std::string address = WebAddress(target);
        QString arg;
        if (HasScheme(address)) {
            arg = ToUnicode(address);
        } else {
            // A local file: handed over as a file URL, so a name starting with "-" is no option.
            arg = QUrl::fromLocalFile(QString::fromUtf8(NativePath(address)))
                      .toString(QUrl::FullyEncoded);
        }
        if (arg.startsWith(u'-')) arg.prepend(u"./");
        QProcess::startDetached(QStringLiteral("xdg-open"), {arg});
    }
};

DesktopShell g_desktop;
ShellService* g_shell = &g_desktop;

}  // namespace

ShellService& Shell() { return *g_shell; }
void SetShell(ShellService* service) { g_shell = service ? service : &g_desktop; }

}  // namespace kx
