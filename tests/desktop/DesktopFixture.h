// What the desktop's tests stand on: an installation folder of the test's
// own (the installation's files of install/, the launch token), a user's
// home folder for the per-user files, the desktop's command line, and the
// tabs' data files written and read as outlines.
#pragma once

#include <tinyxml.h>

#include <filesystem>
#include <string>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace desktoptest {

inline const char* const kToken = "KELDO_VELL_START_TOKEN";

// A data file of those item elements, as the desktop writes them.
inline std::string DataFileText(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\n<config>" + items + "</config>\n";
}

// The item elements below a node: name and id, a catalog's children in
// parentheses ("commonitem 5, catalog 6(commonitem 7)").
inline std::string OutlineOfItems(const TiXmlNode* node) {
    std::string text;
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!text.empty()) text += ", ";
        const char* id = e->Attribute("id");
        text += e->ValueStr() + " " + (id ? id : "?");
        if (e->FirstChildElement()) text += "(" + OutlineOfItems(e) + ")";
    }
    return text;
}

// The same of a file; "(none)" when it is missing, "(broken)" when it does
// not parse.
inline std::string OutlineOfFile(const std::string& path) {
    if (!std::filesystem::exists(path)) return "(none)";
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str()) || !doc.RootElement()) return "(broken)";
    return OutlineOfItems(doc.RootElement());
}

class DesktopFolder {
public:
    // install/ copied to Root(); HOME and XDG_DATA_HOME point into Home().
    DesktopFolder() {
        std::filesystem::create_directories(m_root);
        std::filesystem::copy(std::string(KELDO_SOURCE_DIR) + "/install", m_root,
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Home());
        m_home.Set(Home().c_str());
        m_dataHome.Set((Home() + ".local/share").c_str());
    }

    // The installation folder, with its trailing "/".
    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relative) const { return m_root + relative; }
    std::string ProgramFolder() const { return m_root + "plugins/desktop/"; }
    std::string Home() const { return m_dir.Slash() + "home/"; }
    // keldodesk.txt of the user.
    std::string DeskFile() const { return Home() + ".local/share/Tavrel/keldovell/userdata/keldodesk.txt"; }
    // The desktop's log.
    std::string Log() const { return ReadAll(m_root + "plugins/desktop/log/system.log"); }

    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        WriteAll(Path(relative), text);
    }

    // The shell's command line for the desktop.
    static StdString CommandLine(const std::string& tail = " localhost \r 7890") {
        return SysToWide(std::string("/r/plugins/desktop/KeldoMiniDesktop 4242 ") + kToken + tail);
    }

private:
    TempDir m_dir;
    std::string m_root = m_dir.Slash() + "root/";
    ScopedEnv m_home{"HOME", nullptr};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", nullptr};
};

}  // namespace desktoptest
