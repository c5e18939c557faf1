// The account's answer to the network prompt: loginstate.xml in the
// account's folder under userdata/, whose loginstate element's
// isneedconfirm is "false" once the user confirmed without the check box.
// The account name is typed text: a name that is no plain folder name has
// no file (read as empty, so the prompt is shown; nothing is written).
#include <tinyxml.h>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char kStateSource[] = "src/dlg/DlgLoginState.cpp";
const char kDefaultLoginState[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><root><loginstate/></root>";

// The file of the account (a GBK name), loaded or made; empty path when the
// name names no folder of its own.
std::string LoadLoginState(const std::string& exeDir, const std::string& user, Jquery& doc) {
    const std::string name = GbkToUtf8(user);
    // A link named like the account could lead out of userdata/ as well.
    const std::string base = exeDir + "userdata";
    if (!HFile::IsDirExist(base)) HFile::CreateDirs(base);
    const std::string folder = HFile::IsPlainFileName(name) ? HFile::ResolveUnder(base, name) : "";
    if (folder.empty()) {
        Log::Write(Log::kWarning, kStateSource, __LINE__, "the account name is no folder name, no login state kept");
        return std::string();
    }
    const std::string path = HFile::AppendSlash(folder) + "loginstate.xml";
    if (!doc.LoadOrCreate(path, kDefaultLoginState, true)) {
        Log::Write(Log::kError, kStateSource, __LINE__, "the login state [%s] cannot be made", path.c_str());
        return std::string();
    }
    return path;
}

}  // namespace

std::string DlgLogin::ReadConfirmState(const std::string& user) const {
    Jquery doc;
    if (LoadLoginState(m_pGlobal->GetExeDir(), user, doc).empty()) return std::string();
    TiXmlElement* state = Jquery::FindFirst(doc.GetDocument(), "loginstate");
    return state ? Jquery::GetAttr(state, "isneedconfirm") : std::string();
}

void DlgLogin::WriteConfirmState(const std::string& user, const std::string& value) const {
    Jquery doc;
    if (LoadLoginState(m_pGlobal->GetExeDir(), user, doc).empty()) return;
    TiXmlElement* state = Jquery::FindFirst(doc.GetDocument(), "loginstate");
    if (!state) {
        Log::Write(Log::kError, kStateSource, __LINE__, "the login state has no loginstate element");
        return;
    }
    state->SetAttribute("isneedconfirm", value);
    if (!doc.Save()) Log::Write(Log::kError, kStateSource, __LINE__, "the login state cannot be saved");
}
