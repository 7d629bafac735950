// The program's window and its photo reading, in a library the executable loads only when
// it needs them: the picture readers register before any window exists; the window runs
// FormCreate while it is being created, so start-up reports come before it is shown.
#include "window_main.h"
#include "form1.h"
#include "photo_lookup.h"
#include "terminal.h"
#include "ui_language.h"

#include "pictures/all/formats.h"
#include "pictures/ico/icon.h"
#include "platform/data_folder.h"
#include "platform/dialogs.h"
#include "widgets/dialogs.h"

#include <QApplication>

#include <cstdio>
#include <string>

int KodarixMain(int argc, char** argv) {
    // Options of the command line answer in the terminal: no window, no display.
    if (kx::WantsCommandLine(argc, argv)) {
        return kx::AnswerInTerminal(argc, argv, kx::LookUpPhoto);
    }
    if (!kx::NoDisplayProblem(argc, argv).empty()) {
        const kx::TerminalLanguage speaking(argc, argv);
        const std::string problem = kx::NoDisplayProblem(argc, argv);
        std::fwrite(problem.data(), 1, problem.size(), stderr);
        return 2;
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
