// The two modal reports and the shell open, behind small interfaces so that tests record
// what would be shown or opened instead of blocking. The window installs the real dialogs.
#pragma once
#include <string>

namespace kx {

class DialogService {
public:
    virtual ~DialogService() = default;
    // A foreseen condition: fixed text, no icon, one "OK" button.
    virtual void ShowMessage(const std::string& text) = 0;
    // An error no handler foresaw: stop icon; the full stop is added by the caller.
    virtual void ShowError(const std::string& message) = 0;
};

class ShellService {
public:
    virtual ~ShellService() = default;
    // Hands a file path or URL (1251 bytes) to the desktop's opener; the result is ignored.
    virtual void Open(const std::string& target) = 0;
};

DialogService& Dialogs();
void SetDialogs(DialogService* service);  // nullptr restores the console fallback
ShellService& Shell();
void SetShell(ShellService* service);  // nullptr restores the desktop opener

// Shows an error in the error box with the full-stop rule.
void ShowErrorBox(const std::string& message);

}  // namespace kx
