/*
 * Loads the server's config.xml and the separate library path file into a SysParam, and writes
 * single settings back to config.xml. Load remembers the path and the folder's read-only state
 * before it reads the settings, because reading the port may move it to a free one and save that
 * at once. The savers share one routine that reloads the file, changes one element and saves it
 * under a lock. When a port probe gets no socket, the parent window is told to restart the server
 * and the process ends.
 */
#include "Init/ConfigService.h"

#include <cstdio>
#include <mutex>

#include <tinyxml.h>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/ShellMessages.h"
#include "utils/ShellWindow.h"
#include "utils/core/StringConvert.h"
#include "utils/XmlLimits.h"

namespace ConfigService {
namespace {

std::string g_configPath;  // the config.xml that Load read last
std::mutex g_writeLock;    // one load-modify-save of config.xml at a time
// When set, it answers in place of the temp file probe of IsFolderReadOnly, with true meaning
// writable.
WriteTest g_writeTest;
std::function<void()> g_restartHook;

const char* Attr(const TiXmlElement* el, const char* name) {
    return el ? el->Attribute(name) : nullptr;
}

// A required child with a required attribute; logs the system's texts.
const char* Required(TiXmlElement* root, const char* child, const char* attr) {
    // Only absence fails here: an empty attribute value is returned and passes. The text belongs
    // to the document, so it must be copied before the document goes.
    TiXmlElement* el = root->FirstChildElement(child);
    if (!el) {
        LOG_ERROR("config file has not a child [%s]", child);
        return nullptr;
    }
    const char* v = el->Attribute(attr);
    if (!v) LOG_ERROR("config file node [%s] has not attribute [%s]", child, attr);
    return v;
}

// An optional child: a missing element is logged and succeeds with *out
// null; a present element without value fails.
bool Optional(TiXmlElement* root, const char* child, const char** out) {
    *out = nullptr;
    TiXmlElement* el = root->FirstChildElement(child);
    if (!el) {
        LOG_ERROR("config file has not a child [%s]", child);
        return true;
    }
    *out = el->Attribute("value");
    if (!*out) {
        LOG_ERROR("config file node [%s] has not attribute [%s]", child, "value");
        return false;
    }
    return true;
}

// Decimal digits alone (no sign, blank or unit) making 1 to largest.
bool ReadCount(const char* text, int largest, int& value) {
    if (!*text) return false;
    int64_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        // Checking after every digit keeps v small, so a digit string of any length cannot
        // overflow. With largest 600, "6000" passes 6, 60 and 600 and is refused at 6000.
        if (v > largest) return false;
    }
    // Refuses "0" and "000", which pass the digit check.
    if (v < 1) return false;
    value = static_cast<int>(v);
    return true;
}

// Settings go into param as they are read and the first failing one ends the read, so after false
// param holds the settings that came before it.
bool ReadConfig(TiXmlElement* root, SysParam& param) {
    const char* v;
    if (!(v = Required(root, "language", "value"))) return false;
    param.SetLanguage(v);
    if (!(v = Required(root, "doc_root", "value"))) return false;
    param.SetDocRoot(v);
    if (!(v = Required(root, "server_port", "value"))) return false;
    {
        int value = StdString(Utf8ToWString(v)).ToInt(0);
        // The server may run on another port than the file names: with 9000 taken and 9001 free,
        // 9001 is set here and saved below.
        int port = FindFreePort(value);
        param.SetServerPort(port);
        if (port != value) {
            LOG_ERROR("port has changed, old is '%d', new is '%d'", value, port);
            // The save opens its own copy of the file, so the tree being read here stays as it
            // was. It takes g_writeLock, which Load must therefore not hold. Its result is not
            // checked, and this run keeps the new port either way.
            if (!param.IsReadOnly()) SaveServerPort(port);
        }
    }
    if (!(v = Required(root, "log_path", "value"))) return false;
    param.SetLogPath(v);
    if (!(v = Required(root, "db_file", "value"))) return false;
    param.SetDbFile(v);
    if (!(v = Required(root, "mail_addr", "value"))) return false;
    param.SetMailAddr(StdString(Utf8ToWString(v)));
    {
        TiXmlElement* el = root->FirstChildElement("help_lib");
        if (!el) {
            LOG_ERROR("config file has not a child [%s]", "help_lib");
            return false;
        }
        const char* id = el->Attribute("id");
        if (!id) {
            LOG_ERROR("config file node [%s] has not attribute [%s]", "help_lib", "id");
            return false;
        }
        const char* ver = el->Attribute("version");
        if (!ver) {
            LOG_ERROR("config file node [%s] has not attribute [%s]", "help_lib", "version");
            return false;
        }
        // Both attributes were checked first, so id and version are set together or not at all.
        param.SetHelpLibId(StdString(Utf8ToWString(id)));
        param.SetHelpLibVersion(StdString(Utf8ToWString(ver)));
    }
    {
        if (!(v = Required(root, "shortcuts", "url"))) return false;
        // Not null, since Required has just found this element.
        TiXmlElement* el = root->FirstChildElement("shortcuts");
        param.SetShortcutUrl(StdString(Utf8ToWString(v)));
        // Cleared first, so that loading again into the same param does not add the entries twice.
        param.ClearShortcuts();
        for (TiXmlElement* s = el->FirstChildElement("shortcut"); s; s = s->NextSiblingElement("shortcut"))
            if (const char* sv = s->Attribute("value")) param.AddShortcut(StdString(Utf8ToWString(sv)));
    }
    if (!(v = Required(root, "max_note_num", "value"))) return false;
    param.SetMaxNoteNum(StdString(Utf8ToWString(v)).ToInt(0));
    if (!(v = Required(root, "max_bookmark_num", "value"))) return false;
    param.SetMaxBookmarkNum(StdString(Utf8ToWString(v)).ToInt(0));
    if (!(v = Required(root, "searchtype", "value"))) return false;
    param.SetSearchType(StdString(Utf8ToWString(v)).ToInt(0) == 1);

    // From here on a missing element leaves param's value as it was, while one without a value
    // attribute still fails the whole load.
    if (!Optional(root, "isnewpage", &v)) return false;
    if (v) param.SetIsNewPage(StdString(Utf8ToWString(v)).ToInt(0) == 1);
    if (!Optional(root, "overtimelibsize", &v)) return false;
    if (v) param.SetOverTimeLibSize(StdString(Utf8ToWString(v)).ToInt(0));
    if (!Optional(root, "overtimedays", &v)) return false;
    if (v) param.SetOverTimeDays(StdString(Utf8ToWString(v)).ToInt(0));
    if (!Optional(root, "oldconfigpath", &v)) return false;
    if (v) param.SetOldConfigPath(v);  // UTF-8, as system paths are
    if (!Optional(root, "isneedtip", &v)) return false;
    // Only the exact text "false" turns the tip off; "0" or "False" leave it on. The switches read
    // with ToInt work the other way round and need a 1 to be on.
    if (v) param.SetIsNeedTip(std::string(v) != "false");
    // The connection settings: a value that is not all digits, or out of
    // the setting's range, keeps the default, and says so.
    struct {
        // Each row ties an element name to its upper bound and to the SysParam setter and getter,
        // so another setting of this kind needs just a row.
        const char* name;
        int largest;
        void (SysParam::*set)(int);
        int (SysParam::*get)() const;
    } const connectionSettings[] = {
        {"head_timeout", SysParam::kLargestHeadTimeoutSeconds, &SysParam::SetHeadTimeoutSeconds,
         &SysParam::GetHeadTimeoutSeconds},
        {"max_connections", SysParam::kLargestMaxConnections, &SysParam::SetMaxConnections,
         &SysParam::GetMaxConnections},
    };
    for (const auto& setting : connectionSettings) {
        if (!Optional(root, setting.name, &v)) return false;
        if (!v) continue;
        int value = 0;
        // A bad number does not fail the load; the getter in the warning names the value that
        // stays in force.
        if (ReadCount(v, setting.largest, value))
            (param.*setting.set)(value);
        else
            LOG_WARN("config file node [%s] value [%s] is no whole number from 1 to %d, using '%d'", setting.name, v,
                     setting.largest, (param.*setting.get)());
    }
    return true;
}

// Load, change one element's value, save; under the config write lock. A
// missing element is appended when createMissing, else the save fails.
bool SetValue(const std::string& configPath, const char* element, const std::string& value, const char* loadError,
              const char* saveError, bool createMissing = true) {
    // The lock spans load to save. Otherwise two savers could both load the old file, and the
    // later save would drop the change of the earlier one.
    std::lock_guard<std::mutex> guard(g_writeLock);
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, configPath, true)) {
        // The caller's text is the format itself, so loadError and saveError must each hold
        // exactly one %s, for the path.
        LOG_ERROR(loadError, configPath.c_str());
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    TiXmlElement* el = root->FirstChildElement(element);
    if (!el && !createMissing) return false;
    if (!el) {
        TiXmlElement fresh(element);
        // InsertEndChild stores a copy, so the value has to be set on the element it returns, not
        // on fresh.
        el = root->InsertEndChild(fresh)->ToElement();
    }
    el->SetAttribute("value", value.c_str());
    HFile::SetWritable(configPath);  // a read-only mark must not stop the save
    if (!Jquery::SaveFile(configPath, &doc)) {
        LOG_ERROR(saveError, configPath.c_str());
        return false;
    }
    return true;
}

}  // namespace

void SetWriteTestForTest(WriteTest test) {
    g_writeTest = std::move(test);
}
void SetRestartHookForTest(std::function<void()> hook) {
    g_restartHook = std::move(hook);
}

bool Load(const std::string& configPath, SysParam& param, const std::string& libPathFile) {
    // The library paths come first and do not affect the result: they are loaded even when
    // config.xml is missing or broken.
    LoadLibPathFile(libPathFile, param);
    // Must be set before ReadConfig, whose port save writes to this path.
    g_configPath = configPath;
    if (!HFile::IsFileExist(configPath)) {
        LOG_ERROR("config file [%s] is not exist", configPath.c_str());
        return false;
    }
    // Also needed before ReadConfig, which skips saving a changed port when the folder is
    // read-only.
    param.SetReadOnly(IsFolderReadOnly(configPath));
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, configPath, true)) {
        LOG_ERROR("config file [%s] is not an xml file", configPath.c_str());
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        LOG_ERROR("config file [%s] has not a root element", configPath.c_str());
        return false;
    }
    return ReadConfig(root, param);
}

void LoadLibPathFile(const std::string& path, SysParam& param) {
    if (!HFile::IsFileExist(path)) {
        LOG_ERROR("[%s] is not exist", path.c_str());
        return;
    }
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        LOG_ERROR("[%s] is not an xml file", path.c_str());
        return;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        LOG_ERROR("[%s] has not a root element", path.c_str());
        return;
    }
    TiXmlElement* list = root->FirstChildElement("library_path_list");
    if (!list) {
        LOG_ERROR("[%s] has not a child [library_path_list]", path.c_str());
        return;
    }
    // Cleared only once the new list is found, so a missing or broken file keeps the paths already
    // in param. A list without entries leaves none.
    param.ClearLibraryPaths();
    for (TiXmlElement* el = list->FirstChildElement("library_path"); el; el = el->NextSiblingElement("library_path"))
        if (const char* v = Attr(el, "value")) param.AddLibraryPath(v);
}

// Finds out by creating a file beside config.xml and removing it again. Any failure to create it
// counts as read-only, a missing folder included.
bool IsFolderReadOnly(const std::string& configPath) {
    size_t slash = configPath.rfind('/');
    // Without a slash the folder is empty and the probe lands in the current directory.
    std::string folder = slash == std::string::npos ? std::string() : configPath.substr(0, slash + 1);
    if (g_writeTest) return !g_writeTest(folder);
    for (int i = 0;; ++i) {
        char name[32];
        snprintf(name, sizeof name, "temp%d.tmp", i);
        std::string path = folder + name;
        // Names in use are passed over, so the probe never empties or removes an existing file:
        // with temp0.tmp there, it tries temp1.tmp.
        if (HFile::IsPathExist(path)) continue;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return true;
        fclose(f);
        // The file could be created, so the folder still counts as writable.
        if (remove(path.c_str()) != 0) LOG_WARN("remove file failed:[%s]", path.c_str());
        return false;
    }
}

int FindFreePort(int port) {
    // Upward from the given port; past 65535 the probe goes on from the
    // default port, never round to the low ports.
    int start = (port >= 1 && port <= 65535) ? port : kDefaultPort;
    // The server's own socket calls: 127.0.0.1 with SO_REUSEADDR.
    auto probe = [](int p) {
        // Binds and closes again, so a port is found free at that moment but not reserved.
        SocketHandle fd;
        // Getting no socket says nothing about the port, so it leads to a restart request instead
        // of counting as a taken port.
        if (!HSocket::CreateSocket(fd)) {
            KLOG(Log::kFatal, "create socket error");
            RequestRestart();
        }
        bool ok = HSocket::Bind(fd, p);
        HSocket::CloseSocket(fd);
        return ok;
    };
    for (int p = start; p <= 65535; ++p)
        if (probe(p)) return p;
    // Covers the ports the first loop left out. From 65534 the order is 65534, 65535, then
    // kDefaultPort up to 65533; a start at or below the default leaves nothing to do here.
    for (int p = kDefaultPort; p < start; ++p)
        if (probe(p)) return p;
    LOG_ERROR("no free port found from '%d'", start);
    // With every port taken the caller still gets one in range, not an error value.
    return start;
}

// Writes to the file Load was last given, so Load has to come first. A config without a
// server_port element is left unchanged and gives false.
bool SaveServerPort(int port) {
    return SetValue(g_configPath, "server_port", std::to_string(port),
                    "ConfigService::SaveServerPort doc.LoadFile:[%s] failed.",
                    "cannot save port num to config file [%s]", false);
}

bool SaveIsNewPage(const std::string& configPath, bool value) {
    // Written as "1" or "0" because ReadConfig turns the setting on for the number 1 alone.
    return SetValue(configPath, "isnewpage", value ? "1" : "0",
                    "ConfigService::SaveIsNewPage doc.LoadFile:[%s] failed.",
                    "cannot save isnewpage to config file [%s]");
}

bool isneedtip(const std::string& configPath, bool value) {
    // Written as words, to match the comparison with "false" in ReadConfig.
    return SetValue(configPath, "isneedtip", value ? "true" : "false",
                    "ConfigService::isneedtip doc.LoadFile:[%s] failed.", "cannot save isneedtip to config file [%s]");
}

bool oldconfigpath(const std::string& configPath, const std::string& value) {
    // The path is narrow system text, stored as UTF-8 in the file.
    return SetValue(configPath, "oldconfigpath", value, "ConfigService::oldconfigpath doc.LoadFile:[%s] failed.",
                    "cannot save oldconfigpath to config file [%s]");
}

bool IncreasePort() {
    // Counts from the port in memory and changes only the file, so a second call without a new
    // Load saves the same number. The saved port applies from the next Load, where FindFreePort
    // may still move it.
    int port = Config::GetInstance()->GetSysParam().GetServerPort() + 1;
    // 65533 becomes 65534 and is kept; 65534 would become 65535 and goes back to the default.
    if (port >= 65535 || port <= 0) {
        LOG_ERROR("Port number is not correct,reset to default");
        port = kDefaultPort;
    }
    LOG_ERROR("increase port number to [%d]", port);
    return SaveServerPort(port);
}

void ResetWinSock() {
    // The network stack needs no reset on Linux; the step stays visible in
    // the log.
    LOG_WARN("ResetWinSock: nothing to reset on this system");
}

void RequestRestart() {
    ResetWinSock();
    LOG_WARN("send message to Keldo vell,begin exit ");
    // Sent before the process ends, as nothing after EndProcess could ask for the restart. The
    // message kind alone carries the request; its text is empty.
    SendCopyDataToWindow(Config::GetInstance()->GetParentHwnd(), std::string(), VELL_CD_RESTART);
    LOG_WARN("send restart message to Keldo Vell success ");
    if (g_restartHook) {
        // Runs after the message and before the end of the process; returning from it does not
        // prevent that end.
        g_restartHook();
    }
    // No static destructors while other threads may still run.
    Log::EndProcess(0);
}

StdString GetHelpTopicLinks(const std::string&, int index) {
    // The index alone picks the page, as a relative path. Outside 0 to 3 the text is empty, which
    // callers must expect.
    switch (index) {
        case 0: return StdString(u"resources/keldovell/reference_0000485518.html");
        case 1: return StdString(u"resources/keldovell/task_0000485535.html");
        case 2: return StdString(u"resources/keldovell/task_0000490647.html");
        case 3: return StdString(u"resources/keldovell/task_0000485549.html");
        default: return StdString();
    }
}

}  // namespace ConfigService
