// The settings window's table of the pages that configuration libraries
// offer (the libraries the plug-in loader, InitPluginsDao, has loaded): it
// learns each library's page names and forwards the window's show, hide,
// save, refresh and destroy requests to the library that owns a page,
// looking the entry up by name at every call (a missing entry is a log
// line and the request is dropped). It also keeps the process-wide flag
// that a saved setting needs a restart of the shell, and asks about it.
//
// Page names are the libraries' narrow texts; the window passes its own
// wide texts, converted as the libraries expect (GBK).
//
// All calls come from the shell's main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowMessage.h"
#include "utils/core/StdString.h"

namespace plat {
class Module;
}  // namespace plat
class GlobalFun;
class InitPluginsDao;

class InitConfigDao {
public:
    static constexpr char kLogSource[] = "src/dao/InitConfigDao.cpp";

    static InitConfigDao* GetInstance();
    // One over the loader and program record given; the process's when null.
    explicit InitConfigDao(InitPluginsDao* loader = nullptr, GlobalFun* global = nullptr);
    ~InitConfigDao();
    InitConfigDao(const InitConfigDao&) = delete;
    InitConfigDao& operator=(const InitConfigDao&) = delete;

    // Every loaded library of every plug-in, in key order: LoadConfig, then
    // its pages registered.
    void LoadAll();
    // The same for one plug-in folder key; nothing for a key not loaded.
    void LoadPlugin(const std::string& key);
    // The pages of each library of the plug-in taken off the table (before
    // the loader frees them).
    void UnloadPlugin(const std::string& key);
    void LoadConfig(const std::shared_ptr<plat::Module>& module);
    // A name already in the table keeps its first owner.
    void RegisterPages(const std::shared_ptr<plat::Module>& module);
    // Every name the library gives is taken off, whoever owns it.
    void UnregisterPages(const std::shared_ptr<plat::Module>& module);

    // Every page name of the table, in name order, appended.
    void GetPageNames(std::vector<StdString>& names) const;
    std::vector<StdString> GetPageNames() const;

    void ShowDlg(const StdString& page, plat::WindowHandle parent, int left, int top, int right, int bottom);
    void HideDlg(const StdString& page);
    // The owner's SaveConfig, then its IsNeedRestart: true sets the flag.
    void SaveConfig(const StdString& page);
    void SetWindowDestory(const StdString& page);
    // RefreshData with the name in every library of the table, once each.
    void RefreshData(const StdString& page);
    // The owner's page learns where KeldoHS listens.
    void InitServerIpAndPort(const StdString& page, const std::string& host, int port);

    void SetNeedRestart() { m_bNeedRestart = true; }
    bool IsNeedRestart() const { return m_bNeedRestart; }
    // Shows a box (text, caption, style) and gives the button chosen: the
    // main dialog's keeps its window loop running meanwhile.
    using BoxRunner = std::function<int(const StdString& text, const StdString& caption, unsigned int style)>;
    // While the flag is set: the question (OK and Cancel) owned by the main
    // window, through box (a plain desktop box when null); OK posts the
    // restart (4038) to the main window. True when OK was chosen.
    bool AskRestart(const BoxRunner& box = nullptr);

private:
    struct Page {
        std::string name;
        std::shared_ptr<plat::Module> module;
    };
    InitPluginsDao* Loader() const;
    GlobalFun* Global() const;
    // The owner of the page when it is in the table.
    const Page* Find(const StdString& page) const;
    // The entry of the module; null with its log line when it is missing.
    void* Entry(const plat::Module& module, const char* entry) const;
    // The library's page names (deleted after use); false when it has no
    // GetInterfaceList.
    bool PageNamesOf(const plat::Module& module, std::vector<std::string>& names) const;

    InitPluginsDao* m_pLoader;
    GlobalFun* m_pGlobal;
    std::map<std::string, Page> m_pages;
    bool m_bNeedRestart = false;
};
