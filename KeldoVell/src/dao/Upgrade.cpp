/*
 * Has the local HS service download a file and waits for the outcome. DownloadFile sends the
 * request, takes the task number from the reply, then asks for the module's task list again and
 * again, with a pause between two looks. GetTaskState finds the task in each XML reply and hands
 * back its state, which decides whether to go on. The socket and the task number's text are
 * carried through all rounds.
 */
#include "KeldoVell/src/dao/Upgrade.h"

#include <tinyxml.h>

#include <cstdlib>
#include <exception>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HFile.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kUpgradeSource[] = "src/dao/Upgrade.cpp";
const char kModule[] = "upgrade";

void Fail(const char* text) {
    Log::Write(Log::kError, kUpgradeSource, __LINE__, "%s", text);
}

// The text goes to wide characters for EscapeText and back to the system encoding, the form in
// which the request is put together.
std::string Escaped(const std::string& text) {
    return SysText(EscapeText(SysToWide(text)));
}

}  // namespace

bool Upgrade::DownloadFile(const GlobalFun& global, const std::string& folder, const std::string& url,
                           const Pause& pause) {
    // 1. The folder is unescaped twice on the way.
    const std::string path = HFile::ToSlashPath(folder);
    // The url gets one layer of escaping, the path two. With a single layer the second unescaping
    // would work on the plain path and change a folder name that itself contains an escape
    // sequence.
    const std::string request = std::string("GET /downloadfile.cgi?module_name=") + kModule + "&url=" + Escaped(url) +
                                "&path=" + Escaped(Escaped(path)) + " HTTP/1.0\r\n\r\n";
    // 2.
    Log::Write(Log::kInfo, kUpgradeSource, __LINE__, "[Upgrade::DownloadFile]: strSendData=[%s]", request.c_str());
    SocketHandle s = kInvalidSocket;
    if (!global.SendRequestToHS(s, request)) {
        Fail("[Upgrade::DownloadFile]: Send request to HS is failed");
        return false;
    }
    std::string taskId;
    // strtoll gives 0 for an empty reply or one that starts with no number, so these fail like "0"
    // and "-1". Only the test uses the number; GetTaskState compares the text itself.
    if (!global.RecvFromHS(s, taskId) || std::strtoll(taskId.c_str(), nullptr, 10) <= 0) {
        Fail("[Upgrade::DownloadFile]: Get taskId failed");
        return false;
    }
    // 3.
    const std::string poll = std::string("GET /getalltask.cgi?module_name=") + kModule + " HTTP/1.0\r\n\r\n";
    for (;;) {
        if (!global.SendRequestToHS(s, poll)) {
            Fail("[Upgrade::DownloadFile]: Send request to HS is failed");
            return false;
        }
        std::string list;
        if (!global.RecvFromHS(s, list)) {
            Fail("[Upgrade::DownloadFile]: Get taskinfo failed");
            return false;
        }
        std::string state, error;
        // A list that cannot be read, or no longer holds the task, ends the wait at once; it is
        // not taken as "still running".
        if (!GetTaskState(list, taskId, state, error)) {
            Fail("[Upgrade::DownloadFile]: Get taskstate failed");
            return false;
        }
        // "4" is the finish, "0" and "1" mean wait. Any other state, including an empty one, is a
        // failure, so a new waiting state of the service would have to be added to the test below.
        if (state == "4") return true;
        if (state != "0" && state != "1") {
            Log::Write(Log::kError, kUpgradeSource, __LINE__,
                       "[Upgrade::DownloadFile]: Downloadfile failed,error code is %s", error.c_str());
            return false;
        }
        // A task that stays running ends with the shell.
        if (!pause(kPollMs)) {
            Log::Write(Log::kWarning, kUpgradeSource, __LINE__, "[Upgrade::DownloadFile]: the shell is stopping");
            return false;
        }
    }
}

// Looks up one task in a list of modules, each with "task" children. state and error are written
// only when the task and its "state" attribute are found; on false they keep their old values.
bool Upgrade::GetTaskState(const std::string& text, const std::string& taskId, std::string& state,
                           std::string& error) {
    // The encoding is tested before the parse, so that the attribute texts compared and returned
    // below are known to be UTF-8.
    if (!IsUtf8Text(text)) {
        Fail("[Upgrade::GetTaskState]: The xml is not utf8 format!");
        return false;
    }
    try {
        TiXmlDocument doc;
        if (!XmlLimits::ParseDocument(doc, text, true, "upgrade task list")) {
            Fail("[Upgrade::GetTaskState]: cannnot parse the xml memory string");
            return false;
        }
        TiXmlElement* root = doc.RootElement();
        if (!root) {
            Fail("[Upgrade::GetTaskState]: cannnot get root in the xml memory string");
            return false;
        }
        TiXmlElement* module = root->FirstChildElement();
        for (; module; module = module->NextSiblingElement()) {
            const char* name = module->Attribute("module");
            // Modules are told apart by their "module" attribute, whatever the element is called.
            // The break keeps the match; running out of siblings leaves module null, which the
            // test after the loop relies on.
            if (name && std::string(name) == kModule) break;
        }
        if (!module) {
            Fail("[Upgrade::GetTaskState]: cannot find element 'module' with name 'upgrade' from the xml memory string");
            return false;
        }
        TiXmlElement* task = module->FirstChildElement("task");
        for (; task; task = task->NextSiblingElement("task")) {
            const char* id = task->Attribute("id");
            // Compared as text, not as numbers: "012" would not match "12". An element without an
            // id is passed over.
            if (id && taskId == id) break;
        }
        if (!task) {
            Log::Write(Log::kError, kUpgradeSource, __LINE__,
                       "[Upgrade::GetTaskState]: cannot find element taskid '%s' from the xml memory string",
                       taskId.c_str());
            return false;
        }
        const char* taskState = task->Attribute("state");
        if (!taskState) {
            Fail("[Upgrade::GetTaskState]: cannnot find attribute 'state' in the xml memory string");
            return false;
        }
        state = taskState;
        const char* taskError = task->Attribute("error");
        // Unlike "state", "error" may be missing: a null pointer must not reach std::string, so it
        // becomes an empty text.
        error = taskError ? taskError : "";
        Log::Write(Log::kInfo, kUpgradeSource, __LINE__, "[Upgrade::GetTaskState]: parse the xml memory string successfully");
        return true;
    } catch (const std::exception&) {
        Fail("[Upgrade::GetTaskState]: parse the xml memory string throw error");
        return false;
    }
}
