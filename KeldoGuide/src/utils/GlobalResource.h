// The first-run guide's process-wide settings: the shell's main window, the
// program folder, the language and the texts, taken from the command line
// the shell starts the guide with:
//
//   "<program path>" <launch token> <language> <shell window>
//
// The object is filled once, before any window exists, and only read
// afterwards (one thread), so it has no lock.
#pragma once

#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"
#include "utils/Properties.h"
#include "utils/core/StdString.h"

class GuideGlobalResource {
public:
    static GuideGlobalResource* GetInstance();
    // The fields as they stand before Init (tests make their own).
    GuideGlobalResource() = default;

    // The command line as the guide's parse reads it: the program path in
    // double quotes, then each argument after one blank, as it stands.
    static StdString BuildCommandLine(const std::vector<std::string>& argv);

    // Parses the command line into the fields, opens the log (module
    // "Guide", log/system.log under the program folder) and loads the
    // texts.
    void Init(const StdString& commandLine);

    // The text of the key, empty when no file has it.
    StdString GetText(const StdString& key) const;
    const std::string& GetLanguage() const { return m_strLanguage; }
    plat::WindowHandle GetVellWindow() const { return m_hVellWnd; }
    // The folder of the program path, "/" separators and a trailing "/";
    // empty when the command line had no quoted path.
    std::string GetProgramDir() const { return m_strProgramDir; }
    // tray_zh_cn.properties for "zh_cn", tray_en_us.properties otherwise,
    // in the program folder.
    std::string GetResourceFile() const;
    // Handed unchanged to every guide plug-in; the guide never sets them.
    const std::string& GetExtraText() const { return m_strExtraText; }
    int GetExtraNumber() const { return m_nExtraNumber; }

private:
    void LoadTexts();

    plat::WindowHandle m_hVellWnd = 0;
    std::string m_strProgramDir;
    PropertiesMap m_mapTexts;
    std::string m_strLanguage = "zh_cn";
    std::string m_strExtraText;
    int m_nExtraNumber = 0;
};
