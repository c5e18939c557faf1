// DeskPlug: the desktop plug-in library that the desktop programs ask how
// the desktop behaves (plugins/deskplug/DeskPlug.dll, the file
// libDeskPlug.so). Each setting is a key of section "DeskPlug" in
// deskplug.ini beside the library, read at every call so that a change
// takes effect at the next question; a missing key answers "1".
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/ProfileIni.h"
#include "utils/DeskPlugUtils.h"
#include "utils/core/StringConvert.h"

namespace {

std::mutex g_lock;
std::string g_iniPath;  // set by InitResource; empty: beside the library

std::string IniPath() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_iniPath.empty()) return g_iniPath;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&IniPath), &info) || !info.dli_fname) return "deskplug.ini";
    std::string library = info.dli_fname;
    return library.substr(0, library.rfind('/') + 1) + "deskplug.ini";
}

// The key's text in GBK, cut to the buffer; the bytes written.
int Answer(const char16_t* key, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const std::string text = WideToGbk(plat::GetProfileString(IniPath(), u"DeskPlug", key, u"1"));
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void InitResource(const char* root) {
    if (!root || !*root) return;
    std::string folder = root;
    if (folder.back() != '/') folder += '/';
    std::lock_guard<std::mutex> g(g_lock);
    g_iniPath = folder + "plugins/deskplug/deskplug.ini";
}

__attribute__((visibility("default"))) int GetBerths(char* buffer, int size) {
    return Answer(u"Berths", buffer, size);
}

__attribute__((visibility("default"))) int GetForwardBerths(char* buffer, int size) {
    return Answer(u"ForwardBerths", buffer, size);
}

__attribute__((visibility("default"))) int GetExitDefaultTypes(char* buffer, int size) {
    return Answer(u"ExitDefaultTypes", buffer, size);
}

__attribute__((visibility("default"))) int GetExitPopConfirmDlgs(char* buffer, int size) {
    return Answer(u"ExitPopConfirmDlgs", buffer, size);
}

}  // extern "C"

// The entries have the types the callers look them up as.
static_assert(std::is_same<decltype(&GetBerths), DeskPlugTextEntry>::value, "text entry");
static_assert(std::is_same<decltype(&InitResource), DeskPlugInitResourceEntry>::value, "InitResource");
