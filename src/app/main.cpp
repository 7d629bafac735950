// Program entry: the picture readers register before any window exists; the window runs
// FormCreate while it is being created, so start-up reports come before it is shown.
#include "form1.h"

#include "pictures/all/formats.h"
#include "pictures/ico/icon.h"
#include "platform/data_folder.h"
#include "platform/dialogs.h"
#include "widgets/dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(kx::MainIcon());
    kx::RegisterPictureFormats();
    // An icon file of type 0 shows the program's own icon.
    kx::SetStandardApplicationIcon(kx::MainIcon().pixmap(32, 32).toImage());

    kx::QtDialogs dialogs;
    kx::SetDialogs(&dialogs);
    // Before anything reads the data folder: the portable folder or the user's own.
    const std::string dataProblem = kx::UseDataFolder();
    if (!dataProblem.empty()) kx::ShowErrorBox(dataProblem);
    {
        kx::TForm1 form;
        form.show();
        app.exec();
    }
    kx::SetDialogs(nullptr);
    return 0;
}
