/*
 * Keeps the skin in force, the saved line and the pending line, and moves them between memory, the
 * configuration file and the programs that draw with the skin. ReadSkinConfigSet fills the first
 * two from the file; CommitSkin turns the pending line into the saved one, while RevertSkin writes
 * the saved line back, reads it again and applies it. The lock covers the texts and the loaded
 * skin list, not file work or messages. It is not recursive, so a method releases it before
 * calling another that takes it.
 */
#include "KeldoVell/src/dao/SkinConfigDao.h"

#include <tinyxml.h>

#include <cstdlib>

#include "KeldoVell/src/dto/SkinDto.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/AtomicFile.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

std::string Attr(const TiXmlElement* e, const char* name) {
    return Jquery::GetAttr(e, name);
}

}  // namespace

SkinConfigDao* SkinConfigDao::GetInstance() {
    // Made on the first call and not deleted, so threads still running at exit can go on using it.
    static SkinConfigDao* const instance = new SkinConfigDao(nullptr);
    return instance;
}

SkinConfigDao::SkinConfigDao(GlobalFun* global) : m_pGlobal(global) {}

SkinConfigDao::~SkinConfigDao() = default;

GlobalFun* SkinConfigDao::Global() const {
    // Looked up at each call, so the object can be built before the program record is needed, and
    // SetProgram takes effect at once.
    return m_pGlobal ? m_pGlobal : GlobalFun::GetInstance();
}

void SkinConfigDao::InitSkinData() {
    if (!ReadSkinConfigSet()) Log::Write(Log::kInfo, kLogSource, __LINE__, "InitSkinData:ReadSkinConfigSet failed.");
}

std::string SkinConfigDao::GetSKinConfigFile() const {
    const std::string folder = Global()->GetExeDir() + "userdata/";
    // A folder that cannot be made is only logged. The path is returned all the same, and the
    // caller's open or write then reports the failure.
    if (!HFile::IsDirExist(folder) && !HFile::CreateDirs(folder))
        Log::Write(Log::kInfo, kLogSource, __LINE__, "GetSKinConfigFile::creat directory :[%s] failed.", folder.c_str());
    return folder + "skin_config";
}

bool SkinConfigDao::SaveSkinSetInfo(const std::string& line) {
    // An empty line would wipe the stored choice, so the file is left as it is.
    if (line.empty()) {
        Log::Write(Log::kError, kLogSource, __LINE__, "SaveSkinSetInfo::The path Of skin for save is empty.");
        return false;
    }
    const std::string file = GetSKinConfigFile();
    // Whole or not at all: a crash leaves the old line or the new one.
    if (!WriteFileAtomic(file, line)) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "SaveSkinSetInfo::open file:[%s] failed.", file.c_str());
        return false;
    }
    return true;
}

// Memory is set first and the result of the write is not looked at, so the default skin is in
// force even when the file cannot be written. The inner block ends the lock before the file work.
void SkinConfigDao::ResetToDefault() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_strCurSkinPath = StdString(Utf8ToWString(kDefaultSkin));
        m_strSavedSkinLine = StdString(Utf8ToWString(std::string(kLinePrefix) + kDefaultSkin));
    }
    SaveSkinSetInfo(std::string(kLinePrefix) + kDefaultSkin);
}

bool SkinConfigDao::ReadSkinConfigSet() {
    const std::string file = GetSKinConfigFile();
    // 1.
    if (!HFile::IsFileExist(file)) SaveSkinSetInfo(std::string(kLinePrefix) + kDefaultSkin);
    // 2.
    HFile in;
    if (!in.Open(file, "rb")) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "ReadSkinConfigSet::open file:[%s] failed.", file.c_str());
        return false;
    }
    // 3.
    const std::string exeDir = Global()->GetExeDir();
    bool reset = false;
    StdString line;
    while (in.ReadLine(line)) {
        std::string text = WideToUtf8(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // The value starts after the first "=", and the text before it is not compared:
        // "currentSkinPath=skins/default/" gives "skins/default/". Lines without "=" are passed
        // over.
        const size_t eq = text.find('=');
        if (text.empty() || eq == std::string::npos) continue;
        std::string value = text.substr(eq + 1);
        StrTrim(value);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_strCurSkinPath = StdString(Utf8ToWString(value));
        }
        // The empty value needs its own test, because the program folder with nothing added does
        // exist. With several lines the last one wins, but the first that names a missing folder
        // ends the loop and brings the default back, even after a good line.
        if (value.empty() || !HFile::IsDirExist(exeDir + value)) {
            reset = true;
            break;
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_strSavedSkinLine = StdString(Utf8ToWString(kLinePrefix + value));
    }
    // Closed before ResetToDefault replaces the same file.
    in.Close();
    // 4.
    if (!reset) {
        std::lock_guard<std::mutex> g(m_lock);
        // Without a usable line the current folder keeps its earlier value, so it is empty here
        // only when none was set before. The guard's block ends before ResetToDefault, which locks
        // the same mutex.
        reset = m_strCurSkinPath.IsEmpty();
    }
    if (reset) ResetToDefault();
    // 5.
    return true;
}

StdString SkinConfigDao::GetCurSkinPath() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strCurSkinPath;
}

void SkinConfigDao::SetCurSkinPath(const StdString& folder) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strCurSkinPath = folder;
}

StdString SkinConfigDao::GetSavedSkinLine() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strSavedSkinLine;
}

void SkinConfigDao::SetSavedSkinLine(const StdString& line) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strSavedSkinLine = line;
}

StdString SkinConfigDao::GetPendingSkinLine() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strPendingSkinLine;
}

void SkinConfigDao::SetPendingSkinLine(const StdString& line) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strPendingSkinLine = line;
}

std::string SkinConfigDao::GetCurSkinFolder() const {
    // Before the configuration is read the windows draw with the default.
    const StdString current = GetCurSkinPath();
    return Global()->GetExeDir() + (current.IsEmpty() ? std::string(kDefaultSkin) : WideToUtf8(current));
}


// Static, so it reads the skin of the shell's own object, whatever program folder is passed.
std::string SkinConfigDao::CurSkinPathOf(const std::string& exeDir) {
    const StdString current = GetInstance()->GetCurSkinPath();
    return exeDir + (current.IsEmpty() ? std::string(kDefaultSkin) : WideToUtf8(current));
}

std::string SkinConfigDao::GetSkinsFolder() const {
    const std::string folder = Global()->GetExeDir() + "skins/";
    if (!HFile::IsDirExist(folder)) HFile::CreateDirs(folder);
    return folder;
}

bool SkinConfigDao::LoadSkinList(const std::string& language, std::vector<SkinDto>& skins) {
    // The new list is parsed and copied out without the lock and takes the member's place only at
    // the end. A failed load therefore leaves the earlier list usable. Found skins are appended;
    // the vector is not cleared first.
    auto list = std::make_unique<Jquery>();
    if (!list->LoadFile(GetSkinsFolder() + "skins.xml", false) || !list->GetRootElement()) return false;
    for (const TiXmlElement* e = list->GetRootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!StrEqualsIgnoreCase(Attr(e, "language"), language)) continue;
        SkinDto skin;
        skin.m_nId = atoi(Attr(e, "id").c_str());
        skin.m_strSkinUrl = SysToWide(Attr(e, "skinurl"));
        skin.m_strTitle = SysToWide(Attr(e, "title"));
        skin.m_strPath = SysToWide(Attr(e, "path"));
        skin.m_strMiniature = SysToWide(Attr(e, "miniature"));
        skin.m_strZipName = SysToWide(Attr(e, "zip_name"));
        skin.m_strLanguage = SysToWide(Attr(e, "language"));
        skin.m_strSha256 = SysToWide(Attr(e, "sha256"));
        skins.push_back(skin);
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_skinList = std::move(list);
    return true;
}

// Searches the list that LoadSkinList kept, so it gives null until one has been loaded. Ids are
// compared as text: an id written "07" does not match 7.
const TiXmlElement* SkinConfigDao::FindSkinElement(int id) const {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_skinList || !m_skinList->GetRootElement()) return nullptr;
    const std::string wanted = std::to_string(id);
    for (const TiXmlElement* e = m_skinList->GetRootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (Attr(e, "id") != wanted) continue;
        if (StrEqualsIgnoreCase(Attr(e, "language"), Global()->GetLanguage())) return e;
        return e->NextSiblingElement();
    }
    return nullptr;
}

StdString SkinConfigDao::FindSkinTitle(int id) const {
    const TiXmlElement* e = FindSkinElement(id);
    return e ? SysToWide(Attr(e, "title")) : StdString();
}

// True says only that the request went out. The socket that SendRequestToHS hands back is closed
// here.
bool SkinConfigDao::SendSkinPathtoHS(const std::string& folder) {
    // The folder as a query value: a blank would end the request line.
    const std::string request =
        "GET /skin.cgi?action=changeSkin&path=" + UrlEncodeQueryValue(folder) + " HTTP/1.0\r\n\r\n";
    SocketHandle s = kInvalidSocket;
    if (!Global()->SendRequestToHS(s, request)) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "[SkinConfigDao::SendSkinPathtoHS]: Send request to HS is failed");
        return false;
    }
    HSocket::CloseSocket(s);
    return true;
}

// Only passes the folder on: neither the current skin nor the file changes here, so callers set
// those themselves. A failed send to one receiver does not keep the next from getting its message.
void SkinConfigDao::ApplySkin(const StdString& folder) {
    // 1.
    const std::string narrow = WideToUtf8(folder);
    // 2. A window that is not there is skipped without a word.
    if (const plat::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
        plat::SendCopyData(desktop, 0, kDesktopSkinCode, narrow);
    // 3.
    SendSkinPathtoHS(narrow);
    // 4.
    if (const plat::WindowHandle main = Global()->GetMainWindow())
        plat::SendCopyData(main, kMainWindowSkinCode, kMainWindowSkinData, narrow);
}

// Works in memory only. From here on, a later RevertSkin goes back to the newly saved line.
void SkinConfigDao::CommitSkin(bool skinChanged) {
    if (skinChanged) SetSavedSkinLine(GetPendingSkinLine());
}

void SkinConfigDao::RevertSkin(bool skinChanged) {
    if (!skinChanged) return;
    // An empty saved line or a failed write ends the revert here, before anything is applied.
    if (!SaveSkinSetInfo(WideToUtf8(GetSavedSkinLine()))) return;
    ReadSkinConfigSet();
    // Takes the folder from the re-read and not from the saved line, because ReadSkinConfigSet
    // falls back to the default when the saved folder has gone.
    ApplySkin(GetCurSkinPath());
}
