// Program entry: the picture readers register before any window exists; the window runs
// FormCreate while it is being created, so start-up reports come before it is shown.
#include "command_line.h"
#include "form1.h"
#include "ui_language.h"

#include "pictures/all/formats.h"
#include "pictures/ico/icon.h"
#include "platform/data_folder.h"
#include "platform/dialogs.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // Options of the command line answer in the terminal: no window, no display; without a
    // display the window cannot open, which is said there too.
    const bool commandLine = kx::WantsCommandLine(argc, argv);
    if (commandLine || !kx::NoDisplayProblem(argc, argv).empty()) {
        // The application object only carries the translator: it reads no arguments, and
        // the C locale it set is put back, as the command line has always run in it.
        int coreArgc = 1;
        QCoreApplication core(coreArgc, argv);
        std::setlocale(LC_ALL, "C");
        kx::UseLanguage(kx::LanguageFor(argc, argv));
        std::string out, err;
        int code = 2;
        if (commandLine) code = kx::RunCommandLine(argc, argv, out, err);
        else err = kx::NoDisplayProblem(argc, argv);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fwrite(err.data(), 1, err.size(), stderr);
        return code;
    }
    QApplication app(argc, argv);
    kx::UseLanguage(kx::LanguageFor(argc, argv));
    QApplication::setWindowIcon(kx::MainIcon());
    kx::RegisterPictureFormats();
    // An icon file of type 0 shows the program's own icon.
    kx::SetStandardApplicationIcon(kx::MainIcon().pixmap(32, 32).toImage());

    kx::QtDialogs dialogs;
    kx::SetDialogs(&dialogs);
    // Before anything reads the data folder: the portable folder or the user's own.
    const std::string dataProblem = kx::UseDataFolder(kx::WindowDataOption(argc, argv));
    if (!dataProblem.empty()) kx::ShowErrorBox(dataProblem);
    {
        kx::TForm1 form;
        form.show();
        app.exec();
    }
    kx::SetDialogs(nullptr);
    return 0;
}
