// The demonstration servlet plug-in of the tests: one servlet class
// (DEMO_CLASS) on one path (DEMO_PATH). It answers with what the server told
// it at load and appends each event to <home>/demo_events.log, so the tests
// can see the order of loads, requests and unloads. "sleep" (milliseconds)
// makes a request slow.
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "httpd/HttpServlet.h"
#include "httpd/ServletNode.h"
#include "utils/core/StringConvert.h"

namespace {
// Keeps what the exported Init functions receive in file-level variables, and the servlet builds
// its plain-text replies from them. The servlet object holds no data of its own, so its instances
// all answer alike. InitResource has to run before any logging, because the log's path is made
// from g_home. The lock covers the log only, not the other variables.
std::mutex g_lock;
std::string g_language;
unsigned int g_hwnd = 0;
std::string g_home;
std::string g_address;
int g_port = 0;
ServletNode g_node;

void Event(const std::string& text) {
    // Held over open, write and close, so lines of parallel requests can't mix. The temporary
    // stream closes at the end of the statement, so a line is in the file when Event returns.
    // g_home is joined without a separator and must end in a slash.
    std::lock_guard<std::mutex> g(g_lock);
    std::ofstream(g_home + "demo_events.log", std::ios::app) << text << "\n";
}

std::string Param(const HttpServletRequest& request, const char16_t* name) {
    return WideToUtf8(request.GetParameter(name));
}

class DemoServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override {
        std::string tag = std::string("request ") + DEMO_CLASS + " action=" + Param(request, u"action");
        Event(tag + " begin");
        int ms = request.GetParameter(u"sleep").ToInt(0);
        // Sleeping between the two log lines lets a test see requests overlap or an unload wait.
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::string body = std::string(DEMO_CLASS) + " language=" + g_language + " hwnd=" + std::to_string(g_hwnd) +
                           " address=" + g_address + " port=" + std::to_string(g_port) +
                           " action=" + Param(request, u"action") + " ostype=" + Param(request, u"ostype") +
                           " browsetype=" + Param(request, u"browsetype") +
                           " softwarever=" + Param(request, u"softwarever");
        response.SetContentType(u"text/plain;charset=utf-8");
        response.Write(StdString(Utf8ToWString(body)));
        Event(tag + " end: " + body);
    }
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override { DoGet(request, response); }
};

HttpServlet* CreateDemoServlet() {
    return new DemoServlet;
}
}  // namespace

extern "C" {
void InitLanguageAndHwnd(const char* language, unsigned int hwnd) {
    // A null pointer can't be assigned to std::string, so it becomes empty text.
    g_language = language ? language : "";
    g_hwnd = hwnd;
}

void InitResource(const char* homeFolder) {
    g_home = homeFolder ? homeFolder : "";
    Event(std::string("init ") + DEMO_CLASS);
}

void InitServerIpAndPort(const char* address, int port) {
    g_address = address ? address : "";
    g_port = port;
}

ServletNode* GetFunDataHead() {
    g_node.m_strPath = DEMO_PATH;
    g_node.m_strReadOnly = "false";
    g_node.m_strInitIndex = "true";
    g_node.m_strClassName = DEMO_CLASS;
    g_node.m_pCreate = &CreateDemoServlet;
    g_node.m_pNext = nullptr;
    // The node is static: each call refills it and returns the same address, which the caller must
    // not delete.
    return &g_node;
}

void OnResourceDestroy() {
    Event(std::string("destroy ") + DEMO_CLASS);
}
}
