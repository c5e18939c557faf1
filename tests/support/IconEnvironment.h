// The file icons' environment of one test: a home, data and configuration
// folder of its own (no user's theme or MIME types leak in), the system's
// shared data (shared-mime-info, Adwaita, hicolor) as XDG_DATA_DIRS, and
// themes of the test's own written into the user's data folder. DISPLAY is
// unset unless the test keeps it (no XSETTINGS manager is asked then).
#pragma once

#include <filesystem>
#include <string>

#include "platform/gui/FileIcon.h"
#include "support/ImageFiles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

class IconEnvironment {
public:
    explicit IconEnvironment(bool keepDisplay = false, const char* dataDirs = "/usr/share") {
        std::filesystem::create_directories(DataHome());
        std::filesystem::create_directories(ConfigHome());
        m_home.Set(m_dir.Path().c_str());
        m_dataHome.Set(DataHome().c_str());
        m_configHome.Set(ConfigHome().c_str());
        m_dataDirs.Set(dataDirs);
        if (!keepDisplay) m_display.Set(nullptr);
        gui::RefreshFileIcons();
    }
    ~IconEnvironment() { gui::RefreshFileIcons(); }

    std::string DataHome() const { return m_dir.Slash() + "data"; }
    std::string ConfigHome() const { return m_dir.Slash() + "config"; }
    std::string ThemeFolder(const std::string& theme) const { return DataHome() + "/icons/" + theme; }

    // A theme with 48 x 48 folders for types and programs and a scalable
    // one for types, inheriting the given themes (a comma-separated list).
    void AddTheme(const std::string& theme, const std::string& inherits = std::string()) const {
        Write(ThemeFolder(theme) + "/index.theme",
              "[Icon Theme]\nName=" + theme + "\n" + (inherits.empty() ? "" : "Inherits=" + inherits + "\n") +
                  "Directories=48x48/mimetypes,48x48/apps,32x32/mimetypes,scalable/mimetypes\n\n"
                  "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
                  "[32x32/mimetypes]\nSize=32\nType=Fixed\n\n"
                  "[scalable/mimetypes]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    }
    // A PNG icon of one colour (0xAARRGGBB), 48 x 48 unless told.
    void AddPng(const std::string& theme, const std::string& folder, const std::string& name, uint32_t argb,
                int side = 48) const {
        Write(ThemeFolder(theme) + "/" + folder + "/" + name + ".png",
              imagefiles::Png(side, side, imagefiles::Filled(side, side, argb)));
    }
    // An SVG icon filled with one colour ("#rrggbb").
    void AddSvg(const std::string& theme, const std::string& folder, const std::string& name,
                const std::string& colour) const {
        Write(ThemeFolder(theme) + "/" + folder + "/" + name + ".svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
              "height=\"16\" fill=\"" +
                  colour + "\"/></svg>");
    }
    // gtk-icon-theme-name of the user's GTK 3 settings.
    void SetGtkTheme(const std::string& theme) const {
        Write(ConfigHome() + "/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name = " + theme + "\n");
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        imagefiles::WriteFile(path, bytes);
    }

private:
    TempDir m_dir;
    ScopedEnv m_home{"HOME", nullptr};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", nullptr};
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", nullptr};
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", nullptr};
    ScopedEnv m_display{"DISPLAY", getenv("DISPLAY")};
};
