/*
 * Works out the installation folder from the program's own folder, checks the command line against
 * the launch token read there, then loads the texts and the per-user settings. InitAt drives it
 * all and has to run before the getters are of use, because the log, the property files and the
 * XML files are addressed from the two folders it sets first. Only the desk values sit behind a
 * mutex; the folders, the texts and the tip flag are read and written without one, so set them up
 * before other threads use them.
 */
#include "KeldoMiniDesktop/src/utils/ResourceD.h"

#include <tinyxml.h>

#include "KeldoMiniDesktop/src/utils/DeskFeatureLog.h"
#include "KeldoMiniDesktop/src/utils/DesktopCommandLine.h"
#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "platform/ProcessUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/LaunchToken.h"
#include "utils/Properties.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kResourceDSource = "src/utils/ResourceD";
const char* const kPluginsFolder = "/plugins/";
// The maintenance item the desktop no longer shows.
const char* const kMaintenanceItemId = "90003";
}  // namespace

ResourceD* ResourceD::GetInstance() {
    return Singleton<ResourceD>::GetInstance();
}

// The last "/plugins/" wins, and its leading slash is kept as the root's trailing one. For
// "/opt/keldo/plugins/desktop" the match is at 10, so the root is the first 11 characters,
// "/opt/keldo/". On failure *root is left untouched.
bool ResourceD::FindRoot(const std::string& programFolder, std::string* root) {
    // The added slash lets a folder that ends in "plugins" match the pattern too.
    const std::string folder = HFile::AppendSlash(HFile::ToSlashPath(programFolder));
    const size_t at = folder.rfind(kPluginsFolder);
    // A match at 0 would make the root a bare "/", so it counts as no installation.
    if (at == std::string::npos || at == 0) return false;
    *root = folder.substr(0, at + 1);
    return true;
}

bool ResourceD::Init(const StdString& commandLine) {
    return InitAt(commandLine, plat::GetProgramDir());
}

bool ResourceD::InitAt(const StdString& commandLine, const std::string& programFolder) {
    // 1., 2. The folders.
    m_strProgramFolder = HFile::AppendSlash(HFile::ToSlashPath(programFolder));
    // A failure here or at the parse below returns before Log::Init, so neither leaves a line in
    // the desktop's log.
    if (m_strProgramFolder.empty() || !FindRoot(m_strProgramFolder, &m_strRoot)) return false;
    std::string token;
    // The token lies under the root and is an input of the parse, so this step has to stay between
    // the two.
    ReadLaunchToken(m_strRoot, &token);
    const DesktopCommandLine line = DesktopCommandLine::Parse(commandLine, SysToWide(token));
    if (!line.valid) return false;
    // The members taken from the command line are set only after the parse is found valid; until
    // then they keep their defaults.
    m_hParentWnd = line.parentWnd;
    m_strHost = SysText(line.host);
    m_nPort = line.port;
    m_bConvert = line.convert;
    // 3.
    Log::Init(m_strRoot + "plugins/desktop/log/", "desktop", "system.log");
    // 4.
    m_strDataRoot = m_strRoot;
    // A missing text file is not fatal: it is logged, the map is emptied, and GetString then
    // answers every key with an empty text.
    const std::string resourceFile = GetResourceFile();
    if (HFile::IsFileExist(resourceFile)) {
        m_mapTexts = LoadProperties(resourceFile);
    } else {
        Log::Write(Log::kError, kResourceDSource, __LINE__, "GetResourceFile, resource file:[%s] is not exist.",
                   resourceFile.c_str());
        m_mapTexts.clear();
    }
    // 5.
    RemoveMaintenanceItem();
    // 6. The per-user values.
    const std::string appData = HFileEx::GetAppDataDir();
    // The path is joined without a separator, so the data folder has to come with its trailing
    // "/". With no data folder the path stays empty, which SetDeskValue takes as nowhere to write.
    m_strDeskFile = appData.empty() ? std::string() : appData + "Tavrel/keldovell/userdata/keldodesk.txt";
    {
        // The braces end the lock with the assignment; it is not held during the steps that
        // follow.
        std::lock_guard<std::mutex> g(m_deskLock);
        m_mapDeskValues = m_strDeskFile.empty() ? PropertiesMap() : LoadPropertiesGbk(m_strDeskFile);
    }
    // 7., 8.
    LoadHideTipSetting();
    // Comes last because it takes the root, the host and the port settled above.
    DeskFeatureLog::GetInstance()->Init(m_strRoot, m_strHost, m_nPort);
    return true;
}

std::string ResourceD::GetResourceFile() const {
    return m_strProgramFolder + "desktop.properties";
}

// Runs on each InitAt, so an item written again between two starts is taken out again at the next
// one. A missing file means there is nothing to remove.
void ResourceD::RemoveMaintenanceItem() {
    const std::string path = m_strRoot + "userdata/maintn.xml";
    if (!HFile::IsFileExist(path)) return;
    Jquery jq;
    if (!jq.LoadFile(path, false)) {
        Log::Write(Log::kError, kResourceDSource, __LINE__, "maintn.xml is null,path is  %s", path.c_str());
        return;
    }
    // Leaves at the first match, so the loop never goes on over a child list whose tree has just
    // changed. A second item with the same id would stay until the next start.
    for (TiXmlElement* child : jq.GetChildren()) {
        if (Jquery::GetAttr(child, "id") != kMaintenanceItemId) continue;
        Jquery::RemoveNode(child);
        // Saved as it was read: its declaration keeps its encoding.
        jq.Save();
        return;
    }
}

// An unknown key and a key with an empty text look the same to the caller.
StdString ResourceD::GetString(const StdString& key) const {
    auto it = m_mapTexts.find(key);
    return it == m_mapTexts.end() ? StdString() : it->second;
}

// With the text "Delete {0}?" and the argument "Mail" the result is "Delete Mail?". An unknown key
// gives an empty text, and the argument is lost with it.
StdString ResourceD::FormatString(const StdString& key, const StdString& argument) const {
    StdString text = GetString(key);
    text.ReplaceAll(u"{0}", argument);
    return text;
}

// Hands out a copy made under the lock, so the caller keeps no reference into a map that
// SetDeskValue may change.
StdString ResourceD::GetDeskValue(const StdString& key) const {
    std::lock_guard<std::mutex> g(m_deskLock);
    auto it = m_mapDeskValues.find(key);
    return it == m_mapDeskValues.end() ? StdString() : it->second;
}

// The lock covers the file write as well, so two callers cannot write the file at once and the
// last write holds the map as it then stands. The whole map is written, not just the changed key.
bool ResourceD::SetDeskValue(const StdString& key, const StdString& value) {
    std::lock_guard<std::mutex> g(m_deskLock);
    m_mapDeskValues[key] = value;
    return !m_strDeskFile.empty() && WriteKeyValueFile(m_strDeskFile, m_mapDeskValues);
}

bool ResourceD::IsBigDesktopInstalled() const {
    return HFile::IsFileExist(m_strRoot + "plugins/keldodesktop/KeldoDesktop");
}

std::string ResourceD::HideTipFile() const {
    return m_strRoot + "userdata/config_onekeyhidedesk.xml";
}

void ResourceD::LoadHideTipSetting() {
    const std::string path = HideTipFile();
    if (!HFile::IsFileExist(path)) return;
    Jquery jq;
    if (!jq.LoadFile(path, true)) {
        Log::Write(Log::kError, kResourceDSource, __LINE__, "Load file failed! [%s]", path.c_str());
        return;
    }
    // Only the exact text "true" shows the tip. Once the element is found, any other value of
    // showtips hides it.
    if (TiXmlElement* desktop = Jquery::FindFirst(jq.GetRootElement(), "desktop"))
        m_bShowHideTip = Jquery::GetAttr(desktop, "showtips") == "true";
}

// A missing file is made whole from a literal. An existing one is loaded and only showtips is
// changed, so ishide and whatever else it holds are written back.
void ResourceD::SaveHideTipSetting() {
    const std::string path = HideTipFile();
    const char* value = m_bShowHideTip ? "true" : "false";
    if (!HFile::IsFileExist(path)) {
        if (!Jquery::CreateFile(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><root><desktop ishide=\"false\" "
                                            "showtips=\"") +
                                    value + "\"/></root>",
                                path))
            Log::Write(Log::kError, kResourceDSource, __LINE__, "Load file failed! [%s]", path.c_str());
        return;
    }
    Jquery jq;
    if (!jq.LoadFile(path, true)) {
        Log::Write(Log::kError, kResourceDSource, __LINE__, "Load file failed! [%s]", path.c_str());
        return;
    }
    TiXmlElement* desktop = Jquery::FindFirst(jq.GetRootElement(), "desktop");
    if (!desktop) {
        // A file of the shell's without the element: the setting gets one.
        TiXmlElement element("desktop");
        // The attribute has to go to the node AppendChild returns, since the local element ends
        // with this block.
        desktop = Jquery::AppendChild(jq.GetRootElement(), &element)->ToElement();
    }
    Jquery::SetAttr(desktop, "showtips", value);
    if (!jq.Save()) Log::Write(Log::kError, kResourceDSource, __LINE__, "Load file failed! [%s]", path.c_str());
}
