// What the plug-in status store tells the other parts of the system after a
// change: KeldoHS loads or unloads a plug-in's servlets, the desktop
// launcher adds, refreshes or removes its item, the main dialog its
// settings pages.
#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "utils/HSocket.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kNotifySource = "src/dao/PluginStatusDao.cpp";
}  // namespace

// Asks KeldoHS over its socket to load (action 0) or unload (action 1) one plug-in. True means
// that a reply was received; the body is not examined, so it does not prove that the plug-in was
// loaded.
bool CPluginStatusDao::RefreshHSData(const std::string& pluginName, int action, const std::string& online,
                                     const std::string& type) {
    // Another action gives a null word and is refused before a socket is used.
    const char* word = action == 0 ? "load" : action == 1 ? "unload" : nullptr;
    if (!word || pluginName.empty()) return false;
    // The values are encoded so that a character such as "&" or a space in a name cannot start a
    // new parameter or break the request line. The empty line at the end closes the request.
    const std::string request =
        std::string("GET /pluginManager.cgi?action=") + word + "&pluginname=" + UrlEncodeQueryValue(pluginName) +
        "&online=" + UrlEncodeQueryValue(online) + "&type=" + UrlEncodeQueryValue(type) + " HTTP/1.0\r\n\r\n";
    SocketHandle socket = kInvalidSocket;
    std::string body;
    if (!m_global.SendRequestToHS(socket, request) || !m_global.RecvFromHS(socket, body)) {
        Log::Write(Log::kInfo, kNotifySource, __LINE__,
                   "[CPluginStatusDao::RefreshHSData]: Send request to HS is failed");
        return false;
    }
    return true;
}

// The usual launcher window is preferred and the large one is the fallback. The result is null
// when neither is open, which callers must test.
plat::WindowHandle CPluginStatusDao::FindDesktopWindow() const {
    if (plat::WindowHandle desktop = plat::FindWindow(kDesktopClass, kDesktopTitle)) return desktop;
    return plat::FindWindow(kLargeDesktopClass, kDesktopTitle);
}

// Fields are joined by colons, and the leading 1 marks an item. Tab 3, no path, id 120 and version
// 2.0 give "1:3:1:120:2.0", where the second 1 stands in for the empty path.
void CPluginStatusDao::NotifyDesktopItem(const PluginInfo& info, uint64_t wParam, const std::string& path) {
    const plat::WindowHandle desktop = FindDesktopWindow();
    if (!desktop) return;
    const std::string text =
        "1:" + info.itemtabid + ":" + (path.empty() ? std::string("1") : path) + ":" + info.id + ":" + info.version;
    plat::SendCopyData(desktop, wParam, kDesktopPluginStatus, text);
}

// The leading 0 marks a library plug-in, and the text is shorter: tab 3 and the name alpha give
// "0:3:alpha".
void CPluginStatusDao::NotifyDesktopLibraryPlugin(const std::string& pluginName, uint64_t wParam,
                                                  const std::string& itemtabid) {
    const plat::WindowHandle desktop = FindDesktopWindow();
    if (!desktop) return;
    plat::SendCopyData(desktop, wParam, kDesktopPluginStatus, "0:" + itemtabid + ":" + pluginName);
}

void CPluginStatusDao::SendConfigPluginMessage(uint64_t wParam, const std::string& pluginName) {
    const plat::WindowHandle main = m_hMainWnd;
    if (!main) return;
    // The main window is of this process: the text lives while it handles
    // the message.
    const std::string name = pluginName;
    // The pointer is valid just until this method returns, so the message must be sent and not
    // posted.
    plat::SendMessage(main, kMsgConfigPlugin, wParam, reinterpret_cast<int64_t>(name.c_str()));
}

// Carries no data, so it can be posted without waiting for the launcher.
void CPluginStatusDao::PostDesktopRedrawNew() {
    if (plat::WindowHandle desktop = FindDesktopWindow()) plat::PostMessage(desktop, kMsgDesktopDrawNew, 0, 0);
}
