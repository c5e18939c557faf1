// The settings pages of the library, in the order they were registered:
// the order of GetInterfaceList and of the page SaveConfig saves. Each
// registration holds the class name, the text key of the page's name (the
// name is the key's text in GBK, so pages can be listed without a window),
// and the page object once the page library made it. Pages are never
// removed while the library is loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KeldoHSDll/dlg/SettingsPage.h"
#include "platform/Module.h"

class PageRegistry {
public:
    struct Registration {
        std::string className;
        const char16_t* nameKey = nullptr;
        std::unique_ptr<SettingsPage> page;
        Registration* next = nullptr;
    };

    static constexpr const char* kPageLibrary = "KeldoHSDllPage.dll";

    static PageRegistry* GetInstance();

    // Appends a registration at the tail.
    void Register(const std::string& className, const char16_t* nameKey);
    Registration* GetHead() const { return m_head; }
    // The page's name: its key's text in GBK.
    static std::string GetPageName(const Registration& registration);
    // The names in registry order.
    std::vector<std::string> GetPageNames() const;
    // The first registration whose name equals the text byte for byte.
    Registration* Find(const std::string& pageName) const;
    // The registration's page object, made by the page library (loaded
    // from this library's folder on first need); null, logged, when the
    // library or its entry is missing or does not know the class.
    SettingsPage* GetPage(Registration& registration);
    // Lets the page objects without a window go, and the page library with
    // them once none is left (the registrations stay): the host is about
    // to unload this library, which the page library holds in the process
    // while it is loaded. The next page that needs a window is made again.
    void ReleasePages();

private:
    PageRegistry();
    ~PageRegistry();
    template <class T>
    friend class Singleton;

    std::vector<std::unique_ptr<Registration>> m_owned;
    Registration* m_head = nullptr;
    Registration* m_tail = nullptr;
    plat::Module m_pageLibrary;
    bool m_pageLibraryTried = false;
};
