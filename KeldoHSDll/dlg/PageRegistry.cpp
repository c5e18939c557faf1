/*
 * Keeps the settings pages as a linked list in registration order and makes a page object only
 * when somebody asks for it. The static DefaultPages object registers while the library loads, so
 * the list is filled before an export can read it. Names are not stored: listing and searching
 * read them from GlobalResource each time. GetPage loads the page library and keeps the new object
 * in its registration. The code of the pages lives in that library, so no page object may be
 * destroyed after it is unloaded.
 */
#include "KeldoHSDll/dlg/PageRegistry.h"

#include "KeldoHSDll/utils/GlobalResource.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

namespace {
const char kRegistrySource[] = "dlg/PageRegistry";

// The one page of the library, registered when the library loads.
struct DefaultPages {
    DefaultPages() {
        PageRegistry::GetInstance()->Register("CKeldoHSDllDlg", u"keldohsdll.statictext.keldohsproducttype");
    }
};
const DefaultPages g_defaultPages;

Singleton<PageRegistry>::ReleaseAtExit g_releaseRegistry;
}  // namespace

PageRegistry* PageRegistry::GetInstance() {
    return Singleton<PageRegistry>::GetInstance();
}

PageRegistry::PageRegistry() = default;

PageRegistry::~PageRegistry() {
    // Only at the process's end while the page library is loaded (it holds
    // this library): the pages and their code stay to the end.
    if (!m_pageLibrary) return;
    for (auto& r : m_owned) r->page.release();
    m_pageLibrary.KeepLoaded();
}

void PageRegistry::ReleasePages() {
    bool kept = false;
    // The page objects go before the library, because their destructors are code inside it. One
    // page with a window is enough to keep the library loaded.
    for (auto& r : m_owned) {
        if (r->page && r->page->IsCreated())
            kept = true;  // a window still stands on it
        else
            r->page.reset();
    }
    if (!kept) m_pageLibrary.Unload();
}

// m_owned owns the registrations and the raw links only give the order. Each one is allocated on
// its own, so the links stay valid when the vector grows.
void PageRegistry::Register(const std::string& className, const char16_t* nameKey) {
    auto r = std::make_unique<Registration>();
    r->className = className;
    r->nameKey = nameKey;
    Registration* raw = r.get();
    m_owned.push_back(std::move(r));
    if (m_tail)
        m_tail->next = raw;
    else
        m_head = raw;
    m_tail = raw;
}

std::string PageRegistry::GetPageName(const Registration& registration) {
    return WideToGbk(GlobalResource::GetInstance()->GetText(registration.nameKey));
}

std::vector<std::string> PageRegistry::GetPageNames() const {
    std::vector<std::string> names;
    for (Registration* r = m_head; r; r = r->next) names.push_back(GetPageName(*r));
    return names;
}

PageRegistry::Registration* PageRegistry::Find(const std::string& pageName) const {
    // The names are compared as the loaded texts give them now, so the same page can be found
    // under another name after the texts are replaced.
    for (Registration* r = m_head; r; r = r->next)
        if (GetPageName(*r) == pageName) return r;
    return nullptr;
}

SettingsPage* PageRegistry::GetPage(Registration& registration) {
    if (registration.page) return registration.page.get();
    if (!m_pageLibrary) {
        // Beside this library, whatever folder the host loaded it from.
        static const char anchor = 0;
        const std::string folder = plat::Module::FolderOf(&anchor);
        if (!m_pageLibrary.Load(folder, kPageLibrary, [&folder](int lastError) {
                HSDLL_LOG(Log::kError, kRegistrySource, "LoadLibrary [%s%s] failed, LastError is [%d]", folder.c_str(),
                          kPageLibrary, lastError);
            }))
            return nullptr;
    }
    auto create = m_pageLibrary.Get<CreateSettingsPageFunc>("CreateSettingsPage");
    if (!create) {
        HSDLL_LOG(Log::kError, kRegistrySource, "GetProcAddress [CreateSettingsPage] failed, LastError is [%d]", 0);
        return nullptr;
    }
    // The registration takes ownership here, so later calls return the same object until
    // ReleasePages drops it. A null result stores nothing, and the next call asks the library
    // again.
    registration.page.reset(create(registration.className.c_str()));
    if (!registration.page)
        HSDLL_LOG(Log::kError, kRegistrySource, "the page library has no page [%s]", registration.className.c_str());
    return registration.page.get();
}
