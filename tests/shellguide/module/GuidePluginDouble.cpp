// A guide plug-in of the tests: GetGuidePluginDlgHtml answers as the build
// asks (GUIDE_PAGE_KIND): 1 a page that names the folder the library was
// loaded from and the arguments it was given, 2 an empty text, 3 markup
// that is not well formed.
#include <dlfcn.h>

#include <string>

#include "utils/core/StdString.h"
#include "utils/core/StringConvert.h"

#if GUIDE_PAGE_KIND == 1
namespace {
// The name of the folder the library lies in.
std::string OwnFolderName() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolderName), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/'));
    return path.substr(path.rfind('/') + 1);
}
}  // namespace
#endif

extern "C" __attribute__((visibility("default"))) StdString GetGuidePluginDlgHtml(
    const std::string& programDir, const std::string& language, int vellWindow, const std::string& extraText,
    int extraNumber) {
#if GUIDE_PAGE_KIND == 1
    const std::string folder = OwnFolderName();
    const std::string page = "<div class=\"pluginpage\" title=\"" + folder + "\" plugindir=\"" + programDir +
                             "\" language=\"" + language + "\" window=\"" + std::to_string(vellWindow) +
                             "\" extratext=\"" + extraText + "\" extranumber=\"" + std::to_string(extraNumber) +
                             "\" style=\"width:516px;height:262px\"><div class=\"topic\">" + folder +
                             "</div></div>";
    return StdString(Utf8ToWString(page));
#elif GUIDE_PAGE_KIND == 2
    (void)programDir, (void)language, (void)vellWindow, (void)extraText, (void)extraNumber;
    return StdString();
#else
    (void)programDir, (void)language, (void)vellWindow, (void)extraText, (void)extraNumber;
    return StdString(u"<div class=\"broken\"><span></div>");
#endif
}
