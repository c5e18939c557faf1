// What the tests of the data file builder and of the old data's conversion
// stand on: a fresh installation folder per case (install/ copied, the
// desktop's texts read from the fixture's own), the tabs' data files of
// the installed item table, small writers of configuration files,
// plug-in declarations and data files, and the builder run as the desktop
// window runs it at its start.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "KeldoMiniDesktop/src/dao/DataExportD.h"
#include "KeldoMiniDesktop/src/utils/ItemTable.h"
#include "desktop/PageFixture.h"
#include "utils/InitPluginManager.h"

namespace desktoptest {

// The tabs of the installed item table and their data files.
inline const std::map<int, std::string>& TabFiles() {
    static const std::map<int, std::string> files{{0, "userdata/desktop_common.xml"},
                                                  {1, "userdata/product.xml"},
                                                  {2, "userdata/desktop_tools.xml"},
                                                  {13, "userdata/desktop_plugins.xml"}};
    return files;
}

// A configuration file of the installation (GBK) with those elements.
inline std::string ConfText(const std::string& items, const std::string& root = "desktconf") {
    return "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\n<" + root + ">" + items + "</" + root +
           ">\n";
}

// A plug-in's PlugInConfig.xml (UTF-8) declaring those desktop items.
inline std::string PluginText(const std::string& id, const std::string& manager, const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"" + id + "\" manager=\"" + manager +
           "\"><extension point=\"hs.config\"/><extension point=\"keldodesktop.items\">" + items +
           "</extension></plugin>\n";
}

class BuilderTest : public ItemTest {
protected:
    // A fresh copy of the installation for one case.
    DesktopFolder& Fresh() {
        m_fresh = std::make_unique<DesktopFolder>();
        return *m_fresh;
    }

    // The builder's passes over the folder, with the plug-in map and the
    // item table read first, as the window does.
    static std::unique_ptr<CDataExportD> Build(const DesktopFolder& f) {
        InitPluginManager::GetInstance()->Init(f.Root());
        DesktopTabTable table;
        LoadItemTable(table, f.Root(), StdString());
        auto builder = std::make_unique<CDataExportD>(f.Root());
        builder->BuildDataFiles(table);
        return builder;
    }

    // Each tab's file as an outline ("(none)" when missing).
    static std::map<int, std::string> Outlines(const DesktopFolder& f) {
        std::map<int, std::string> outlines;
        for (const auto& tab : TabFiles()) outlines[tab.first] = OutlineOfFile(f.Path(tab.second));
        return outlines;
    }

    // Each tab's file as it is on disk.
    static std::map<int, std::string> Texts(const DesktopFolder& f) {
        std::map<int, std::string> texts;
        for (const auto& tab : TabFiles()) texts[tab.first] = ReadAll(f.Path(tab.second));
        return texts;
    }

public:
    // The element with that id anywhere in the tab's file.
    const TiXmlElement* ItemOf(const DesktopFolder& f, int tab, int id) {
        m_loaded.push_back(std::make_unique<TiXmlDocument>());
        TiXmlDocument& doc = *m_loaded.back();
        if (!doc.LoadFile(f.Path(TabFiles().at(tab)).c_str())) return nullptr;
        return Find(doc.RootElement(), std::to_string(id));
    }

private:
    static const TiXmlElement* Find(const TiXmlElement* parent, const std::string& id) {
        for (const TiXmlElement* e = parent ? parent->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
            if (e->Attribute("id") && id == e->Attribute("id")) return e;
            if (const TiXmlElement* inner = Find(e, id)) return inner;
        }
        return nullptr;
    }

    std::unique_ptr<DesktopFolder> m_fresh;
    std::vector<std::unique_ptr<TiXmlDocument>> m_loaded;
};

}  // namespace desktoptest
