#include "config/settings.h"

#include "config/ini_file.h"
#include "platform/cp1251.h"
#include "platform/data_folder.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/words.h"

#include <utility>

namespace kx {

namespace {
const char* const kGeneral = "General";
const std::string* g_snapshot = nullptr;  // the text of the ConfigSnapshot in force

std::string ConfigText() { return g_snapshot ? *g_snapshot : IniFile(ConfigPath()).Load(); }
}  // namespace

ConfigSnapshot::ConfigSnapshot() : text_(IniFile(ConfigPath()).Load()), outer_(g_snapshot) {
    g_snapshot = &text_;
}

ConfigSnapshot::~ConfigSnapshot() { g_snapshot = outer_; }

CurrentSettings& Settings() {
    static CurrentSettings settings;
    return settings;
}

void ResetSettings() { Settings() = CurrentSettings{}; }

std::string ConfigPath() { return DataFolder() + "config.ini"; }

std::string BaseFilePath(const std::string& baseName) {
    return DataFolder() + baseName + "\\" + Settings().SmdBase;
}

void EnsureConfig() {
    IniFile ini(ConfigPath());
    // A per-user folder whose copy failed keeps without one, so the next start copies again.
    if (ini.Exists() || DataFolderIncomplete()) return;
    const CurrentSettings& s = Settings();
    // One write per key, so the file grows section by section in this order.
    ini.WriteString(kGeneral, "SmdBase", s.SmdBase);
    ini.WriteString(kGeneral, "CorpusImage", s.CorpusImage);
    ini.WriteString(kGeneral, "CokolImage", s.CokolImage);
    ini.WriteString(kGeneral, "PDF", s.PDF);
    ini.WriteString(kGeneral, "DefaultGif", "Default.gif");
    ini.WriteString(kGeneral, "DefaultSearch", "0");
    ini.WriteString(kGeneral, "DefaultBase", s.DefaultBase);
    ini.WriteString("Bases", s.DefaultBase, s.DefaultBase);
    // Leaves an empty Search section for the user to fill.
    ini.WriteString("Search", "Search", "Search");
    try {
        ini.DeleteKey("Search", "Search");
    } catch (const EIniFileException&) {}
    Dialogs().ShowMessage(
        Utf8ToCp1251(Words::translate("kx::Settings", "Создан конфиг для программы")));
}

void ReadGeneralSettings() {
    const std::string text = ConfigText();
    CurrentSettings& s = Settings();
    for (auto [key, value] : {std::pair{"SmdBase", &s.SmdBase},
                              {"CorpusImage", &s.CorpusImage},
                              {"CokolImage", &s.CokolImage},
                              {"PDF", &s.PDF},
                              {"DefaultBase", &s.DefaultBase},
                              {"DefaultSearch", &s.DefaultSearch}})
        *value = ini::ReadString(text, kGeneral, key, *value);
}

void ReadDefaultGif() {
    CurrentSettings& s = Settings();
    s.DefaultGif = ini::ReadString(ConfigText(), kGeneral, "DefaultGif", s.DefaultGif);
}

std::vector<std::string> ReadSearchNames() { return ini::ReadSection(ConfigText(), "Search"); }
std::vector<std::string> ReadSearchLines() {
    return ini::ReadSectionValues(ConfigText(), "Search");
}
std::vector<std::string> ReadBaseLines() { return ini::ReadSectionValues(ConfigText(), "Bases"); }

void SaveDefaultBase(const std::string& name) {
    IniFile ini(ConfigPath());
    if (!ini.Exists() && DataFolderIncomplete()) return;  // as in EnsureConfig
    ini.WriteString(kGeneral, "DefaultBase", name);
}

}  // namespace kx
