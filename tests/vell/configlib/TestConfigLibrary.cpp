// A configuration library for the shell's tests, built twice: with every
// entry a configuration library may export, and (KELDO_CONFIG_LITE) without
// LoadConfig and InitServerIpAndPort, as the settings library is. It lives
// in a plug-in folder of the test's; there it reads settings.ini ("pages="
// page names separated by "|", "restart=1" for IsNeedRestart to answer
// true) and appends each call with its arguments, one a line, to calls.txt.
// Its page is a child dialog of the window the shell gives, with the page's
// name and a check box whose click tells the settings window (2130); its
// making is recorded with the page's and the box's window handles.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "KeldoVell/src/dao/ConfigLibraryEntries.h"
#include "platform/Module.h"
#include "platform/gui/Button.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"
#include "utils/core/StringConvert.h"

extern "C" std::vector<std::string>* GetInterfaceList();

namespace {

constexpr int kCheckId = 1001;
constexpr int kNameId = 1002;
constexpr uint32_t kSettingsChanged = 2130;

std::string Folder() {
    return plat::Module::FolderOf(reinterpret_cast<const void*>(&GetInterfaceList));
}

void Record(const std::string& line) {
    const std::string text = line + "\n";
    const int fd = open((Folder() + "calls.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

std::string Setting(const std::string& name) {
    std::ifstream in(Folder() + "settings.ini");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
    return std::string();
}

// The pages' windows by name, and the parent each tells of a change.
std::map<std::string, gui::WindowHandle> g_pages;
std::map<gui::WindowHandle, gui::WindowHandle> g_parents;

int64_t PageProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t) {
    if (message == gui::WM_INITDIALOG) return 1;
    if (message == gui::WM_COMMAND && (wParam & 0xFFFF) == kCheckId) {
        const bool checked = gui::SendDlgItemMessage(hwnd, kCheckId, gui::BM_GETCHECK, 0, 0) == gui::BST_CHECKED;
        Record(std::string("Checked ") + (checked ? "1" : "0"));
        auto parent = g_parents.find(hwnd);
        if (parent != g_parents.end()) gui::SendMessage(parent->second, kSettingsChanged, 0, 0);
        return 1;
    }
    return 0;
}

gui::WindowHandle MakePage(const std::string& name, gui::WindowHandle parent) {
    gui::DialogTemplate t;
    t.style = gui::WS_CHILD | gui::DS_SETFONT;
    t.cx = 200;
    t.cy = 100;
    gui::DialogItemTemplate label = gui::DialogItem(kNameId, gui::kStaticClassName, 0, 10, 10, 180, 10);
    label.text = StdString(Utf8ToWString(name));
    gui::DialogItemTemplate check =
        gui::DialogItem(kCheckId, gui::kButtonClassName, gui::BS_AUTOCHECKBOX | gui::WS_TABSTOP, 10, 30, 180, 12);
    check.text = u"Test option";
    t.items = {label, check};
    const gui::WindowHandle page = gui::CreateDialogParam(0, t, parent, &PageProc, 0);
    if (page) {
        g_pages[name] = page;
        g_parents[page] = parent;
        // Where a test finds the page and its check box.
        Record("Page " + name + " " + std::to_string(page) + " " + std::to_string(gui::GetDlgItem(page, kCheckId)));
    }
    return page;
}

void DestroyPage(const std::string& name) {
    auto it = g_pages.find(name);
    if (it == g_pages.end()) return;
    g_parents.erase(it->second);
    if (gui::IsWindow(it->second)) gui::DestroyWindow(it->second);
    g_pages.erase(it);
}

}  // namespace

extern "C" {

void InitResource(const char* folder) {
    Record(std::string("InitResource ") + (folder ? folder : ""));
}

void InitOutline() {
    Record("InitOutline");
}

void InitOnline() {
    Record("InitOnline");
}

void OnDlgDestroy() {
    Record("OnDlgDestroy");
    while (!g_pages.empty()) DestroyPage(g_pages.begin()->first);
}

std::vector<std::string>* GetInterfaceList() {
    Record("GetInterfaceList");
    auto* pages = new std::vector<std::string>;
    std::istringstream names(Setting("pages"));
    std::string name;
    while (std::getline(names, name, '|'))
        if (!name.empty()) pages->push_back(name);
    return pages;
}

void ShowDlg(const std::string& page, plat::WindowHandle parent, int left, int top, int right, int bottom) {
    Record("ShowDlg " + page + " " + std::to_string(parent) + " " + std::to_string(left) + " " + std::to_string(top) +
           " " + std::to_string(right) + " " + std::to_string(bottom));
    auto it = g_pages.find(page);
    const gui::WindowHandle window = it != g_pages.end() ? it->second : MakePage(page, parent);
    if (!window) return;
    gui::MoveWindow(window, left, top, right - left, bottom - top, true);
    gui::ShowWindow(window, gui::SW_SHOW);
}

void HideDlg(const std::string& page) {
    Record("HideDlg " + page);
    auto it = g_pages.find(page);
    if (it != g_pages.end()) gui::ShowWindow(it->second, gui::SW_HIDE);
}

void SaveConfig() {
    Record("SaveConfig");
}

bool IsNeedRestart() {
    Record("IsNeedRestart");
    return Setting("restart") == "1";
}

void RefreshData(const std::string& page) {
    Record("RefreshData " + page);
}

void SetWindowDestory(const std::string& page) {
    Record("SetWindowDestory " + page);
    DestroyPage(page);
}

#ifndef KELDO_CONFIG_LITE
void LoadConfig(void* module) {
    Record(std::string("LoadConfig ") + (module ? "module" : "null"));
}

void InitServerIpAndPort(const char* host, int port) {
    Record(std::string("InitServerIpAndPort ") + (host ? host : "") + " " + std::to_string(port));
}
#endif

}  // extern "C"

// Each export has the shell's type.
static_assert(std::is_same_v<decltype(&InitResource), InitResourceFunc>);
static_assert(std::is_same_v<decltype(&GetInterfaceList), GetInterfaceListFunc>);
static_assert(std::is_same_v<decltype(&ShowDlg), ShowDlgFunc>);
static_assert(std::is_same_v<decltype(&HideDlg), HideDlgFunc>);
static_assert(std::is_same_v<decltype(&SaveConfig), SaveConfigFunc>);
static_assert(std::is_same_v<decltype(&IsNeedRestart), IsNeedRestartFunc>);
static_assert(std::is_same_v<decltype(&RefreshData), RefreshDataFunc>);
static_assert(std::is_same_v<decltype(&SetWindowDestory), SetWindowDestoryFunc>);
static_assert(std::is_same_v<decltype(&OnDlgDestroy), OnDlgDestroyFunc>);
#ifndef KELDO_CONFIG_LITE
static_assert(std::is_same_v<decltype(&LoadConfig), LoadConfigFunc>);
static_assert(std::is_same_v<decltype(&InitServerIpAndPort), InitServerIpAndPortFunc>);
#endif
