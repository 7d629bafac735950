// The two modal reports and the shell open, behind small interfaces so that tests record
// what would be shown or opened instead of blocking. The window installs the real dialogs.
#pragma once
#include <string>
#include <string_view>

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

// A target with a scheme ("https://...", "mailto:...") or naming an existing local file is
// kept; anything else is a web address written without its scheme and gets "http://" in
// front, as the desktop shell of the described platform takes it.
std::string WebAddress(std::string target);
// "name:" at the start: a letter, then letters, digits, "+", "-" or "."; the colon not
// followed by a digit ("host:8080/..." is a host with a port) and a single letter being a
// drive, not a scheme. "://" anywhere counts too.
bool HasScheme(std::string_view target);

DialogService& Dialogs();
void SetDialogs(DialogService* service);  // nullptr restores the console fallback
ShellService& Shell();
void SetShell(ShellService* service);  // nullptr restores the desktop opener

// Shows an error in the error box with the full-stop rule.
void ShowErrorBox(const std::string& message);

}  // namespace kx
