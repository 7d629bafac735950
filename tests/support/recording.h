// Test doubles that record the reports and shell opens instead of showing them.
#pragma once
#include "platform/dialogs.h"
#include "temp_dir.h"

#include <string>
#include <vector>

namespace kx::test {

struct Report {
    enum Kind { Message, Error } kind;
    std::string text;
    bool operator==(const Report&) const = default;
};

class RecordingDialogs : public DialogService {
public:
    RecordingDialogs() { SetDialogs(this); }
    ~RecordingDialogs() override { SetDialogs(nullptr); }
    void ShowMessage(const std::string& text) override {
        reports.push_back({Report::Message, text});
    }
    void ShowError(const std::string& message) override {
        reports.push_back({Report::Error, message});
    }
    std::vector<Report> reports;
};

class RecordingShell : public ShellService {
public:
    RecordingShell() { SetShell(this); }
    ~RecordingShell() override { SetShell(nullptr); }
    void Open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

// The 1251 bytes of a UTF-8 literal (tests write Russian texts readably).
std::string Cp(const char* utf8);

}  // namespace kx::test
