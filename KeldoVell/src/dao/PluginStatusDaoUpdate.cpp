// appearance/upgrade.xml, the file through which the programs agree on a
// pending update, and the shut-down hand-over of the packages that wait for
// the next start to the upgrade programs.
#include <tinyxml.h>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ProcessUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char* const kUpdateSource = "src/dao/PluginStatusDao.cpp";
const char* const kLargeDesktopId = "com.tavrel.keldo.keldodesktop";

// The document's update element; null when the file is missing, does not
// load, or has no root or no update.
TiXmlElement* LoadUpdateElement(TiXmlDocument& doc, const std::string& path) {
    if (!HFile::IsFileExist(path) || !XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement()) return nullptr;
    return doc.RootElement()->FirstChildElement("update");
}

// The id of a staged package's PlugInConfig.xml; empty when it does not load.
std::string StagedPluginId(const std::string& file) {
    TiXmlDocument doc;
    if (!HFile::IsFileExist(file) || !XmlLimits::LoadDocument(doc, file, true) || !doc.RootElement())
        return std::string();
    const char* id = doc.RootElement()->Attribute("id");
    return id ? std::string(id) : std::string();
}

}  // namespace

void CPluginStatusDao::SetUpdatePending() {
    TiXmlDocument doc;
    TiXmlElement* update = LoadUpdateElement(doc, m_strUpgradeFilePath);
    if (!update) return;
    update->SetAttribute("status", "1");
    update->SetAttribute("exepath", "KeldoVersion.exe");
    // Written whole and renamed: what other programs keep in it survives.
    Jquery::SaveFile(m_strUpgradeFilePath, &doc);
}

bool CPluginStatusDao::NoUpdatePending() {
    TiXmlDocument doc;
    const TiXmlElement* update = LoadUpdateElement(doc, m_strUpgradeFilePath);
    const char* status = update ? update->Attribute("status") : nullptr;
    return !(status && std::string(status) == "1");
}

void CPluginStatusDao::ClearStagingFolders() {
    HFile::DeleteDir(m_strExeDir + "old_version/plugin/");
    HFile::DeleteDir(m_strExeDir + "pluginmanager/old_version/");
}

void CPluginStatusDao::EndUpgradeProgram() {
    // Only this installation's upgrade program, of this user.
    plat::EndFirstProcessOfProgram(m_global.GetUpgradeExePath());
}

void CPluginStatusDao::HandOverOldVersions() {
    const std::string staging = m_strExeDir + "pluginmanager/old_version/";
    // 1. The large desktop goes only when it was asked for.
    if (!m_bLargeDesktopNextStart && HFile::IsDirExist(staging)) {
        bool dropped = false;
        for (const std::string& package : HFile::ListDir(staging, true, true, StdString())) {
            if (package.back() != '/' || HFile::IsLink(package)) continue;
            for (const std::string& folder : HFile::ListDir(package, true, true, StdString())) {
                if (folder.back() != '/' || StagedPluginId(folder + "PlugInConfig.xml") != kLargeDesktopId) continue;
                HFileEx::DeletePath(package);
                dropped = true;
                break;
            }
            if (dropped) break;
        }
    }
    // 2. The staged packages move into the update folder of the server's
    // software version; the staging folder goes only once they are there.
    if (HFile::IsDirExist(staging)) {
        std::string version;
        {
            std::lock_guard<std::recursive_mutex> g(m_listLock);
            version = m_strServerSoftwareVersion;
        }
        // The version comes from the catalogue: one folder name, or nothing.
        if (!HFile::IsPlainFileName(version)) {
            Log::Write(Log::kError, kUpdateSource, __LINE__,
                       "CPluginStatusDao: old versions not handed over, the software version [%s] is no folder name",
                       version.c_str());
        } else {
            const std::string target = m_strExeDir + "old_version/plugin/" + version + "/files/";
            if (HFile::CreateDirs(target) && HFile::CopyDir(staging, target)) {
                HFileEx::DeletePath(staging);
            } else {
                Log::Write(Log::kError, kUpdateSource, __LINE__,
                           "CPluginStatusDao: old versions not handed over, copy to [%s] failed", target.c_str());
            }
        }
    }
    // 3.
    CompleteRestartBoundPlugins();
    // 4.
    bool restartNeeded = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_restartLock);
        restartNeeded = !m_setRestartBoundPlugins.empty();
    }
    if (restartNeeded) {
        SetUpdatePending();
        EndUpgradeProgram();
    }
}
