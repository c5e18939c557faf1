// The fourteen exports of the settings library, looked up by name by its
// two hosts: the server (InitResource, then GetInfor whenever it refreshes
// its download settings) and the shell (the pages of its settings window).
// Their types are the shell's (ConfigLibraryEntries.h); each export is
// checked against them.
//
// Every export runs in an ExportScope: its lines, and those of the shared
// code it calls, go to the library's own log. InitResource and GetInfor
// hold the library lock: the server calls them on its plug-in loader
// thread and on the threads that read its download settings.
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "KeldoHSDll/dao/KeldoHSDllDao.h"
#include "KeldoHSDll/dlg/PageRegistry.h"
#include "KeldoHSDll/utils/GlobalResource.h"
#include "KeldoVell/src/dao/ConfigLibraryEntries.h"
#include "utils/core/StringConvert.h"

namespace {

// The page of the name when it has a created window; else null.
SettingsPage* CreatedPage(const std::string& pageName) {
    PageRegistry* registry = PageRegistry::GetInstance();
    PageRegistry::Registration* r = registry->Find(pageName);
    if (!r || !r->page || !r->page->IsCreated()) return nullptr;
    return r->page.get();
}

// The page of the name with its window, created under parent when it has
// none; null when there is no such page or no window could be made.
SettingsPage* PageWithWindow(const std::string& pageName, plat::WindowHandle parent) {
    PageRegistry* registry = PageRegistry::GetInstance();
    PageRegistry::Registration* r = registry->Find(pageName);
    if (!r) return nullptr;
    SettingsPage* page = registry->GetPage(*r);
    if (!page) return nullptr;
    if (!page->IsCreated() && !page->CreatePage(parent)) return nullptr;
    return page;
}

}  // namespace

extern "C" {

void InitResource(const char* folder) {
    ExportScope scope;
    GlobalResource::GetInstance()->Init(folder);
}

std::vector<std::string>* GetInterfaceList() {
    ExportScope scope;
    return new std::vector<std::string>(PageRegistry::GetInstance()->GetPageNames());
}

void ShowDlg(const std::string& page, plat::WindowHandle parent, int left, int top, int right, int bottom) {
    ExportScope scope;
    SettingsPage* p = PageWithWindow(page, parent);
    if (!p) return;
    p->MovePage(left, top, right - left, bottom - top);
    p->ArrangeControls();
    p->SetInitialFocus();
    p->ShowPage(true);
}

void HideDlg(const std::string& page) {
    ExportScope scope;
    if (SettingsPage* p = CreatedPage(page)) p->ShowPage(false);
}

void SetWindowDestory(const std::string& page) {
    ExportScope scope;
    if (SettingsPage* p = CreatedPage(page)) p->DestroyPage();
}

void OnDlgDestroy() {
    ExportScope scope;
    PageRegistry* registry = PageRegistry::GetInstance();
    for (PageRegistry::Registration* r = registry->GetHead(); r; r = r->next)
        if (r->page && r->page->IsCreated()) r->page->DestroyPage();
    // The host unloads the library next: the page library must not keep it.
    registry->ReleasePages();
}

void RefreshData(const std::string& page) {
    ExportScope scope;
    if (SettingsPage* p = CreatedPage(page)) {
        p->InitDialog();
        p->ArrangeControls();
    }
}

void SaveConfig() {
    ExportScope scope;
    std::vector<std::string> pages = PageRegistry::GetInstance()->GetPageNames();
    if (pages.empty()) return;
    SettingsPage* p = CreatedPage(pages.front());
    if (!p) return;
    p->CollectToStore();
    HAutoLock g(GlobalResource::GetLock());
    KeldoHSDllDao::GetInstance()->SaveLibPathFile();
    KeldoHSDllDao::GetInstance()->SaveUserConfigFile();
}

bool IsNeedRestart() {
    ExportScope scope;
    return KeldoHSDllDao::GetInstance()->IsNeedRestart();
}

int GetInfor(char* buffer, int size) {
    ExportScope scope;
    HAutoLock g(GlobalResource::GetLock());
    const std::string text = WideToGbk(KeldoHSDllDao::GetInstance()->BuildInfoText());
    if (!buffer || size < 0 || text.size() >= static_cast<size_t>(size)) return 0;
    // No terminating zero: the caller counts by the answer.
    memcpy(buffer, text.data(), text.size());
    return static_cast<int>(text.size());
}

void SaveUpgradeAndPushTime(std::string lastUpgrade, std::string lastPush) {
    ExportScope scope;
    KeldoHSDllDao::GetInstance()->SaveTimes(lastUpgrade, lastPush);
}

void SetPathData(const std::string& page, const std::string& folders, plat::WindowHandle parent) {
    ExportScope scope;
    SettingsPage* p = PageWithWindow(page, parent);
    if (!p) return;
    // Each piece ends at a line feed; what follows the last one is no piece.
    const StdString text(GbkToWString(folders));
    std::set<StdString> pieces;
    int from = 0;
    for (int end = text.Find(u'\n', from); end >= 0; end = text.Find(u'\n', from)) {
        pieces.insert(text.SubString(from, end - from));
        from = end + 1;
    }
    p->AppendPaths(pieces);
}

void SaveClearDocConfig(bool clear) {
    ExportScope scope;
    KeldoHSDllDao::GetInstance()->SetClearDoc(clear);
    KeldoHSDllDao::GetInstance()->SaveClearFlags();
}

}  // extern "C"

// Exported under its decorated name only; no host looks it up.
__attribute__((visibility("default"))) void SaveClearOvertimeDocConfig(bool clear) {
    ExportScope scope;
    KeldoHSDllDao::GetInstance()->SetClearOverTimeDoc(clear);
    KeldoHSDllDao::GetInstance()->SaveClearFlags();
}

// One header for both sides: an export of other types than the shell
// looks up does not build.
static_assert(std::is_same_v<decltype(&InitResource), InitResourceFunc>);
static_assert(std::is_same_v<decltype(&GetInterfaceList), GetInterfaceListFunc>);
static_assert(std::is_same_v<decltype(&ShowDlg), ShowDlgFunc>);
static_assert(std::is_same_v<decltype(&HideDlg), HideDlgFunc>);
static_assert(std::is_same_v<decltype(&SetWindowDestory), SetWindowDestoryFunc>);
static_assert(std::is_same_v<decltype(&OnDlgDestroy), OnDlgDestroyFunc>);
static_assert(std::is_same_v<decltype(&RefreshData), RefreshDataFunc>);
static_assert(std::is_same_v<decltype(&SaveConfig), SaveConfigFunc>);
static_assert(std::is_same_v<decltype(&IsNeedRestart), IsNeedRestartFunc>);
static_assert(std::is_same_v<decltype(&GetInfor), GetInforFunc>);
static_assert(std::is_same_v<decltype(&SaveUpgradeAndPushTime), SaveUpgradeAndPushTimeFunc>);
static_assert(std::is_same_v<decltype(&SetPathData), SetPathDataFunc>);
static_assert(std::is_same_v<decltype(&SaveClearDocConfig), SaveClearDocConfigFunc>);
static_assert(std::is_same_v<decltype(&SaveClearOvertimeDocConfig), SaveClearDocConfigFunc>);
