/*
 * Finds the guide pages that plug-ins declare, asks each registered library for its page text and
 * puts the result into the guide. AddGuidePluginPages drives the work: it loads the declarations
 * into a map keyed by priority, then walks the map, so the key decides both the page order and
 * which of two rivals stays. Configuration files are read in a fixed order for the same reason. A
 * hidden managed plug-in leaves only a flag, which the window reads afterwards to drop its own
 * maintenance page.
 */
#include "KeldoGuide/src/dao/PluginDao.h"

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "KeldoGuide/src/utils/GlobalResource.h"
#include "platform/Module.h"
#include "ui/UIControl.h"
#include "ui/UIControlFactory.h"
#include "ui/UIManager.h"
#include "ui/UIMarkup.h"
#include "utils/HFile.h"
#include "utils/InitPluginManager.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kPluginDaoSource[] = "src/dao/PluginDao.cpp";
const char kGuidePoint[] = "guide.dlg.configDlg";
const char kConfigFileName[] = "PlugInConfig.xml";
// Folders below plugins/ deeper than this are not looked into: a plug-in
// folder is one or two levels, and a loop of links cannot hold the search.
constexpr int kMaxFolderDepth = 16;

// Adds to found without clearing it. The starting folder has depth 0, so folders down to depth 16
// are read and one at 17 is turned away.
void CollectConfigFiles(const std::filesystem::path& folder, int depth, std::vector<std::string>& found) {
    if (depth > kMaxFolderDepth) return;
    // With the error code a missing or unreadable folder ends the loop instead of throwing, so a
    // program without plugins/ simply finds nothing.
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Directory order differs between file systems. Sorting fixes it, which matters because the
    // first declaration of a priority wins: plugins/a/ is taken before plugins/b/ when both claim
    // 2.
    std::sort(entries.begin(), entries.end(),
              [](const std::filesystem::directory_entry& a, const std::filesystem::directory_entry& b) {
                  return a.path().filename() < b.path().filename();
              });
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code kind;
        // A linked folder is not followed: it may lead out of plugins/ or
        // back into it.
        if (entry.is_symlink(kind)) {
            // is_regular_file looks through the link, so a linked configuration file counts while
            // a linked folder is passed over.
            if (entry.is_regular_file(kind) && StrEqualsIgnoreCase(entry.path().filename().string(), kConfigFileName))
                found.push_back(entry.path().string());
            continue;
        }
        if (entry.is_directory(kind)) {
            CollectConfigFiles(entry.path(), depth + 1, found);
        } else if (entry.is_regular_file(kind) &&
                   StrEqualsIgnoreCase(entry.path().filename().string(), kConfigFileName)) {
            found.push_back(entry.path().string());
        }
    }
}

// The first "guide" child of the extension that carries all three
// attributes, or null.
TiXmlElement* FirstCompleteGuide(TiXmlElement* extension) {
    for (TiXmlElement* guide = extension->FirstChildElement("guide"); guide;
         guide = guide->NextSiblingElement("guide")) {
        if (guide->Attribute("plugin") && guide->Attribute("priority") && guide->Attribute("name")) return guide;
    }
    return nullptr;
}
}  // namespace

PluginDao* PluginDao::GetInstance() {
    return Singleton<PluginDao>::GetInstance();
}

PluginDao::Arguments PluginDao::CurrentArguments() const {
    if (m_bOwnArguments) return m_arguments;
    const GuideGlobalResource* global = GuideGlobalResource::GetInstance();
    Arguments a;
    a.programDir = global->GetProgramDir();
    a.language = global->GetLanguage();
    a.vellWindow = global->GetVellWindow();
    a.extraText = global->GetExtraText();
    a.extraNumber = global->GetExtraNumber();
    return a;
}

void PluginDao::LoadGuidePlugins() {
    // The manager's table has to be in place before the files are parsed, because ParseConfigFile
    // asks it about hidden shortcuts. A second load keeps the entries already there.
    const std::string programDir = CurrentArguments().programDir;
    // 1.
    InitPluginManager::GetInstance()->Init(programDir);
    // 2. and 3.
    for (const std::string& file : FindConfigFiles(programDir + "plugins")) ParseConfigFile(file);
}

std::vector<std::string> PluginDao::FindConfigFiles(const std::string& folder) {
    std::vector<std::string> found;
    CollectConfigFiles(std::filesystem::path(folder), 0, found);
    return found;
}

void PluginDao::ParseConfigFile(const std::string& path) {
    // 1.
    const size_t slash = path.rfind('/');
    if (!HFile::IsFileExist(path) || slash == std::string::npos) return;
    // Keeps the trailing slash: "/k/plugins/a/PlugInConfig.xml" gives "/k/plugins/a/", to which a
    // library name can be appended directly.
    const std::string folder = path.substr(0, slash + 1);
    // 2.
    TiXmlDocument document;
    if (!XmlLimits::LoadDocument(document, path, false)) return;
    TiXmlElement* root = document.RootElement();
    if (!root || !root->Attribute("id")) return;
    const std::string id = Jquery::GetAttr(root, "id");
    const bool managed = Jquery::GetAttr(root, "manager") == "true";
    // 3.
    for (TiXmlElement* extension = root->FirstChildElement("extension"); extension;
         extension = extension->NextSiblingElement("extension")) {
        if (Jquery::GetAttr(extension, "point") != kGuidePoint) continue;
        TiXmlElement* guide = FirstCompleteGuide(extension);
        if (!guide) continue;
        // 4.
        if (managed && InitPluginManager::GetInstance()->IsShortcutHidden(id)) {
            m_bHasHiddenPlugin = true;
            // The id belongs to the whole file, so a hidden plug-in is done with here and its
            // other extensions are not looked at.
            return;
        }
        // 5. The first one of a priority keeps it.
        GuidePluginInfo info;
        // Compared as a number, so priority 2 comes before 10.
        info.priority = StrToInt(Jquery::GetAttr(guide, "priority"));
        info.plugin = Jquery::GetAttr(guide, "plugin");
        info.name = Jquery::GetAttr(guide, "name");
        info.folder = folder;
        m_mapPlugins.emplace(info.priority, info);
    }
}

StdString PluginDao::AskPage(const GuidePluginInfo& info, const Arguments& arguments) const {
    // 1. The library file inside the folder of its configuration.
    const std::string written = info.folder + plat::Module::FileNameOf(info.plugin);
    // An empty result means the name leads out of the folder. The path as written serves the log,
    // the resolved one is loaded.
    const std::string library = HFile::ResolveUnder(info.folder, plat::Module::FileNameOf(info.plugin));
    if (library.empty()) {
        Log::Write(Log::kError, kPluginDaoSource, __LINE__,
                   "Could not load plugin for Keldo Setting Guide, plugin %s leads outside its folder.",
                   written.c_str());
        return StdString();
    }
    if (!HFile::IsFileExist(library)) {
        Log::Write(Log::kError, kPluginDaoSource, __LINE__,
                   "Could not load plugin for Keldo Setting Guide, plugin %s is not exist.", written.c_str());
        return StdString();
    }
    // 2.
    plat::Module module;
    if (!module.Load(std::string(), library)) return StdString();
    auto ask = module.Get<GetGuidePluginDlgHtmlFunc>("GetGuidePluginDlgHtml");
    if (!ask) return StdString();
    // 3. The text is the process's own by the time the library goes.
    StdString page;
    {
        const StdString returned = ask(arguments.programDir, arguments.language,
                                       static_cast<int>(arguments.vellWindow), arguments.extraText,
                                       arguments.extraNumber);
        // Copies the characters into a new string, and the inner block ends the returned one while
        // the library is still loaded; destroying it after Unload could touch code or data that is
        // no longer mapped.
        page = StdString(std::u16string(returned.Str().data(), returned.Str().size()));
    }
    module.Unload();
    return page;
}

// Loading comes before the checks, so the hidden flag is set even when there is no container or no
// valid position to add pages to.
void PluginDao::AddGuidePluginPages(UIControl* container, int position) {
    // 1.
    LoadGuidePlugins();
    // 2.
    if (m_mapPlugins.empty() || !container || position < 0) return;
    // 3.
    const Arguments arguments = CurrentArguments();
    // 4.
    for (const auto& entry : m_mapPlugins) {
        // Moves on only after a page went in. From position 2 with three plug-ins, the second
        // returning nothing, the pages land at 2 and 3 with no gap.
        if (AddPluginPage(container, position, AskPage(entry.second, arguments))) ++position;
    }
}

bool PluginDao::AddPluginPage(UIControl* container, int position, const StdString& page) {
    if (!container || position < -1 || page.IsEmpty()) return false;
    const std::string text = WideToUtf8(page);
    TiXmlElement element("div");
    if (!UIMarkup::ParseElement(text, &element)) {
        Log::Write(Log::kError, kPluginDaoSource, __LINE__,
                   "Add Maintenace plugin Dlg error when parse the xml memory string: %s", text.c_str());
        return false;
    }
    if (UIManager* manager = container->GetManager()) manager->ParseStyle(&element);
    UIControl* control = UIControlFactory::GetInstance()->CreateControl(&element, container);
    if (!control) return false;
    control->AppendParsed(&element, position);
    return true;
}
