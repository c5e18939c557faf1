// The guide's plug-in pages. A plug-in declares a page in its
// PlugInConfig.xml (any folder below the program's plugins/, the name in
// any letter case):
//
//   <plugin id="..." [manager="true"]>
//     <extension point="guide.dlg.configDlg">
//       <guide plugin="Page.dll" priority="2" name="..."/>
//     </extension>
//   </plugin>
//
// and its library exports GetGuidePluginDlgHtml, which returns the page as
// layout text. The pages go into the guide's "content" right after its
// second step, in ascending priority, one per priority (the first found
// keeps it). A plug-in managed by the shell's plug-in manager whose
// shortcut is hidden there adds nothing, and the guide then drops its
// maintenance page.
//
// A library is loaded for its one call and unloaded right after it; the
// page is copied before that. A library path that would leave the folder of
// the configuration naming it is refused. One thread (the guide's window
// thread) uses the object.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"
#include "utils/core/StdString.h"

class UIControl;

struct GuidePluginInfo {
    int priority = -1;
    std::string plugin;  // the library as written, relative to the folder
    std::string name;
    std::string folder;  // of the PlugInConfig.xml, ending in "/"
};

// The export: program folder, language, the shell's window, the extra text
// and number of GuideGlobalResource. Both sides are built by the same
// toolchain and share the string types.
using GetGuidePluginDlgHtmlFunc = StdString (*)(const std::string& programDir, const std::string& language,
                                                int vellWindow, const std::string& extraText, int extraNumber);

class PluginDao {
public:
    static PluginDao* GetInstance();
    // The arguments every library is called with; GuideGlobalResource's
    // values by default.
    struct Arguments {
        std::string programDir;
        std::string language;
        plat::WindowHandle vellWindow = 0;
        std::string extraText;
        int extraNumber = 0;
    };
    // A store of its own over a program folder (tests).
    explicit PluginDao(const Arguments& arguments) : m_arguments(arguments), m_bOwnArguments(true) {}

    // The declarations under <program folder>plugins/, then one page from
    // each registered library into the container from the position on.
    void AddGuidePluginPages(UIControl* container, int position);
    // Whether a managed guide plug-in was found hidden; never reset.
    bool HasHiddenPlugin() const { return m_bHasHiddenPlugin; }

    // The plug-in manager's table, then every configuration file found.
    void LoadGuidePlugins();
    // Every file below the folder named PlugInConfig.xml in any letter
    // case, depth first in the order the folder lists them.
    static std::vector<std::string> FindConfigFiles(const std::string& folder);
    void ParseConfigFile(const std::string& path);
    // The page parsed (UTF-8, within the toolkit's nesting bound) and
    // inserted into the container at the position; false for an empty or
    // malformed text (the latter logged) or no container.
    static bool AddPluginPage(UIControl* container, int position, const StdString& page);

    const std::map<int, GuidePluginInfo>& GetPlugins() const { return m_mapPlugins; }

private:
    PluginDao() = default;
    template <class T>
    friend class Singleton;

    Arguments CurrentArguments() const;
    // The page of one library; empty when it is missing, refused, does not
    // load or lacks the export.
    StdString AskPage(const GuidePluginInfo& info, const Arguments& arguments) const;

    std::map<int, GuidePluginInfo> m_mapPlugins;
    bool m_bHasHiddenPlugin = false;
    Arguments m_arguments;
    bool m_bOwnArguments = false;
};
