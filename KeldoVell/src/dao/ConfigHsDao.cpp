/*
 * Loads the shell's switches into one record at the start, answers yes-or-no questions from it and
 * passes two of the switches on to KeldoHS. InitConfigData moves the old files, then brings the
 * key=value file through m_mapValues into the record and one attribute of the XML file straight
 * into it. The two saving methods write to the files but not to the record, so a caller has to set
 * the record itself or read again. Requests leave through m_pHost, and a failed move, load or send
 * is logged rather than thrown.
 */
#include "KeldoVell/src/dao/ConfigHsDao.h"

#include <tinyxml.h>

#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/ProcessUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kConfigHsSource[] = "src/dao/ConfigHsDao.cpp";
const char kSendFailed[] = "PostAutoUpdateSoftMessageToHS: Send request to HS is failed";

// <user data folder>Tavrel/keldovell/userdata/.
std::string UserDataDir() {
    return HFileEx::GetAppDataDir() + "Tavrel/keldovell/userdata/";
}

// One move of a file of an earlier version: copied whole, the old one
// deleted only after that.
void MoveOldFile(const std::string& oldPath, const std::string& newPath, const char* failedText,
                 const char* doneText) {
    if (!HFile::IsFileExist(oldPath)) return;
    HFile::CreateDirs(HFile::GetDirPart(newPath));
    if (!HFileEx::CopyFileAtomic(oldPath, newPath)) {
        // Both texts are format strings that take two %s, the old path first and then the new one.
        Log::Write(Log::kError, kConfigHsSource, __LINE__, failedText, oldPath.c_str(), newPath.c_str());
        return;
    }
    Log::Write(Log::kError, kConfigHsSource, __LINE__, doneText, oldPath.c_str(), newPath.c_str());
    if (remove(oldPath.c_str()) != 0)
        Log::Write(Log::kWarning, kConfigHsSource, __LINE__, "the old file [%s] cannot be deleted", oldPath.c_str());
}
}  // namespace

// Without a pushAD line, reading these defaults leaves the record's advertisement value alone and
// sends nothing to KeldoHS.
const char* const ConfigHsDao::kDefaultSystemConfig =
    "autostartdestop=1\nopenmessagetip=1\nopenhomepage=1\ncreatelink=1\ncreatequicklunch=1";
// The root has to be named config: IsConfigFile rejects any other name, and each load or save
// would then set the file aside and make it again.
const char* const ConfigHsDao::kUserConfigTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><config><support /></config>";

std::string ProgramConfigHsHost::GetExeDir() const {
    return HFile::AppendSlash(plat::GetProgramDir());
}

bool ProgramConfigHsHost::IsHSRunning() const {
    return !plat::FindProcessesByPath(GetExeDir() + "KeldoHS").empty();
}

// False makes SendToHS log a failure for each request until SetHost gives a host that can send.
bool ProgramConfigHsHost::PostRequestToHS(const std::string&) const {
    return false;
}

ConfigHsDao* ConfigHsDao::GetInstance() {
    return Singleton<ConfigHsDao>::GetInstance();
}

// m_pHost keeps only an address, so the default host is static; a local object would be gone when
// the constructor returns.
ConfigHsDao::ConfigHsDao() : m_pRecord(ConfigHsDto::GetInstance()) {
    static const ProgramConfigHsHost program;
    m_pHost = &program;
}

ConfigHsDao::ConfigHsDao(const ConfigHsHost& host, ConfigHsDto& record) : m_pHost(&host), m_pRecord(&record) {}

// The moves have to come first: ReadSystemConfig_Desk writes the defaults when its file is
// missing, so reading before the move would load those instead of the user's old switches. A
// failed read is only logged, and the second file is read even when the first fails.
void ConfigHsDao::InitConfigData() {
    MoveGuideData();
    MoveDesktopConfig();
    if (!ReadSystemConfig_Desk())
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, "InitConfigData:Read SystemConfig_Desk failed.");
    if (!ReadDownloadUserConfig())
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, "InitConfigData:Read DownloadUserConfig.xml failed.");
}

void ConfigHsDao::MoveGuideData() {
    const std::string oldDir = m_pHost->GetExeDir() + "userdata/";
    MoveOldFile(oldDir + "systemconfig_hs", GetSystemConfigDeskFile(),
                "Upgrade keldoGuideData Failed, copy file:[%s] to file:[%s] failed.",
                "Upgrade keldoGuideData Success, delete  file:[%s] ,new path is [%s].");
    MoveOldFile(oldDir + "guidefile.dat", UserDataDir() + "guidefile.dat",
                "Upgrade keldoGuideData, copy file:[%s] to file:[%s] failed.",
                "Upgrade keldoGuideData Success, delete  file:[%s] .,new path is [%s]");
}

void ConfigHsDao::MoveDesktopConfig() {
    MoveOldFile(m_pHost->GetExeDir() + "userdata/desktop.ini", UserDataDir() + "keldodesk.txt",
                "Upgrade keldoGuideData, copy file:[%s] to file:[%s] failed.",
                "Upgrade keldoGuideData Success, delete  file:[%s] .,new path is [%s]");
}

bool ConfigHsDao::ReadSystemConfig_Desk() {
    // The emplace below keeps a value that is already there, so without this a second read would
    // hold on to old values and to keys that have left the file.
    m_mapValues.clear();
    const std::string path = GetSystemConfigDeskFile();
    if (!HFile::IsFileExist(path)) SaveBaseSetInfoFromHs(kDefaultSystemConfig);
    HFile file;
    if (!file.Open(path, "rb")) {
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, "ReadSystemConfig_Desk::open file:[%s] failed.", path.c_str());
        // The map is empty here, so the record keeps what it had and nothing is sent.
        ApplyConfigValues();
        return false;
    }
    StdString line;
    while (file.ReadLine(line)) {
        // In " openhomepage = 1 " the sign is at index 14, which gives " openhomepage " and " 1 ",
        // trimmed to openhomepage and 1. A line without the sign is skipped.
        const int eq = line.Find(u'=');
        if (line.IsEmpty() || eq < 0) continue;
        StdString key = line.SubString(0, eq);
        StdString value = line.SubString(eq + 1);
        key.Trim();
        value.Trim();
        m_mapValues.emplace(key, value);  // the first line of a key counts
    }
    file.Close();
    ApplyConfigValues();
    return true;
}

// A key the map lacks leaves its field in the record unchanged, and an unknown key is passed over.
// Values go in as text; the Is methods decide what counts as on.
void ConfigHsDao::ApplyConfigValues() {
    for (const auto& entry : m_mapValues) {
        const StdString& key = entry.first;
        const StdString& value = entry.second;
        if (key == u"autostartdestop") {
            m_pRecord->SetAutoStartDesktop(value);
        } else if (key == u"openmessagetip") {
            m_pRecord->SetOpenMessageTip(value);
        } else if (key == u"openhomepage") {
            m_pRecord->SetOpenHomePage(value);
        } else if (key == u"createlink") {
            m_pRecord->SetCreateLink(value);
        } else if (key == u"createquicklunch") {
            m_pRecord->SetCreateQuickLaunch(value);
        } else if (key == u"pushAD") {
            m_pRecord->SetPushAD(value);
            PostOpenAdMessageToHS(value);
        }
    }
}

bool ConfigHsDao::SaveBaseSetInfoFromHs(const std::string& text) {
    const StdString wide = SysToWide(text);
    const std::string path = GetSystemConfigDeskFile();
    if (!WriteFileAtomic(path, WideToUtf8(wide))) {
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, "SaveBaseSetInfoFromHs::open file:[%s] failed.", path.c_str());
        return false;
    }
    return true;
}

std::string ConfigHsDao::GetSystemConfigDeskFile() const {
    const std::string dir = UserDataDir();
    // The path is returned even when the folder cannot be made; the open or write that follows
    // then fails and reports it.
    if (!HFile::IsDirExist(dir) && !HFile::CreateDirs(dir))
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, "GetSystemConfigDeskFile::creat directory :[%s] failed.",
                   dir.c_str());
    return dir + "systemconfig_hs";
}

std::string ConfigHsDao::GetDownloadUserConfigFile() const {
    return HFile::ToSlashPath(m_pHost->GetExeDir()) + "appearance/DownloadUserConfigFile.xml";
}

void ConfigHsDao::EnsureUserConfigFile() const {
    const std::string path = GetDownloadUserConfigFile();
    if (IsConfigFile(path)) return;
    // The settings library's values may be in it: kept aside, never lost.
    std::string kept;
    if (HFile::IsFileExist(path) && HFileEx::KeepAside(path, &kept))
        Log::Write(Log::kWarning, kConfigHsSource, __LINE__, "[%s] is no configuration file, kept as [%s]", path.c_str(),
                   kept.c_str());
    CreateXMLFile(path, kUserConfigTemplate);
}

bool ConfigHsDao::ReadDownloadUserConfig() {
    EnsureUserConfigFile();
    TiXmlDocument doc;
    // A file that cannot be loaded (not made, or unreadable) sets nothing.
    if (!XmlLimits::LoadDocument(doc, GetDownloadUserConfigFile(), true)) return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, "InitConfigData:Read SystemConfig_Desk failed.");
        return false;
    }
    m_pRecord->SetAutoUpgrade(Jquery::GetAttrW(root, "bAutoUpgrade"));
    return true;
}

void ConfigHsDao::SaveAutoUpgrade(bool on) {
    EnsureUserConfigFile();
    const std::string path = GetDownloadUserConfigFile();
    Jquery xml;
    if (!xml.LoadFile(path, true) || !xml.GetRootElement()) {
        Log::Write(Log::kError, kConfigHsSource, __LINE__, "root Not Exist");
        return;
    }
    const char* value = on ? "1" : "0";
    // The loaded document is changed in this one attribute and saved whole, which is how the other
    // attributes survive.
    Jquery::SetAttr(xml.GetRootElement(), "bAutoUpgrade", value);
    PostAutoUpdateSoftMessageToHS(SysToWide(value));
    if (!xml.Save(path))
        Log::Write(Log::kError, kConfigHsSource, __LINE__, "Save file error: filename = %s.", path.c_str());
}

// systemconfig_hs is not written here, so a later ReadSystemConfig_Desk puts the file's pushAD
// value, if it has one, back into the record.
void ConfigHsDao::SetPushAD(const StdString& value) {
    m_pRecord->SetPushAD(value);
    PostOpenAdMessageToHS(value);
}

// Only the exact text 1 is on; an empty value, true or 01 is off, here and in the methods below.
bool ConfigHsDao::IsAutoUpgrade() const {
    return m_pRecord->GetAutoUpgrade() == u"1";
}

bool ConfigHsDao::IsAutoStartDesktop() const {
    return m_pRecord->GetAutoStartDesktop() == u"1";
}

bool ConfigHsDao::IsOpenMessageTip() const {
    return m_pRecord->GetOpenMessageTip() == u"1";
}

bool ConfigHsDao::IsOpenHomePage() const {
    return m_pRecord->GetOpenHomePage() == u"1";
}

bool ConfigHsDao::IsCreateLink() const {
    return m_pRecord->GetCreateLink() == u"1";
}

bool ConfigHsDao::IsCreateQuickLaunch() const {
    return m_pRecord->GetCreateQuickLaunch() == u"1";
}

bool ConfigHsDao::IsPushAD() const {
    return m_pRecord->GetPushAD() == u"1";
}

// The path goes into the request line as it is, so callers encode their values first. An
// advertisement value of 1 gives GET /OpenAd.cgi?OpenAd=1 HTTP/1.0 and then an empty line, which
// ends the request. A failed send is logged and not tried again.
void ConfigHsDao::SendToHS(const std::string& path) const {
    if (!m_pHost->PostRequestToHS("GET " + path + " HTTP/1.0\r\n\r\n"))
        Log::Write(Log::kInfo, kConfigHsSource, __LINE__, kSendFailed);
}

void ConfigHsDao::PostAutoUpdateSoftMessageToHS(const StdString& value) const {
    SendToHS("/postMessage.cgi?message=0001refreshAutoUpdateSoft&autoUpdateSoft=" +
             UrlEncodeQueryValue(SysText(value)));
}

void ConfigHsDao::PostOpenAdMessageToHS(const StdString& value) const {
    // A stopped KeldoHS is no failure here: the message is dropped without a log line.
    if (!m_pHost->IsHSRunning()) return;
    SendToHS("/OpenAd.cgi?OpenAd=" + UrlEncodeQueryValue(SysText(value)));
}
