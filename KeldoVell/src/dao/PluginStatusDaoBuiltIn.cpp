// The five plug-ins that belong to the shell itself: after each refresh the
// versions the upgrade service lists for them are compared with the
// installed ones, and what is missing or older is downloaded on a thread of
// its own and staged for the next start (xpdf is also put in place at
// once). A package is staged only after its size, MD5 and signature check.
#include <tinyxml.h>

#include <map>
#include <string>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char* const kBuiltInSource = "src/dao/PluginStatusDao.cpp";
const char* const kMessagePluginId = "com.tavrel.keldo.keldomirvo";

struct BuiltInTexts {
    const char* id;
    const char* starterFailure;
    const char* threadFailure;
};

const BuiltInTexts kBuiltInTexts[CPluginStatusDao::kBuiltInCount] = {
    {"com.tavrel.keldo.keldodesktop", "CPluginStatusDao:DownloadKeldoDeskTop CreateThread fail!",
     "CPluginStatusDao::Download KeldoDesktop failed!"},
    {"com.tavrel.keldo.feature", "CPluginStatusDao:DownloadFeature CreateThread fail!",
     "CPluginStatusDao::Download feature failed!"},
    {"com.tavrel.keldo.xpdf", "CPluginStatusDao:DownloadXpdf CreateThread fail!",
     "CPluginStatusDao::Download xpdf failed!"},
    {"com.tavrel.keldo.msgdatadll", "CPluginStatusDao:DownloadMsgData CreateThread fail!",
     "CPluginStatusDao::Download msgdata failed!"},
    {"com.tavrel.keldo.massdata", "CPluginStatusDao:DownloadKeldoMassData CreateThread fail!",
     "CPluginStatusDao::Download keldomassdata failed!"},
};

// The id's version in the set; empty when it is not there.
std::string VersionOf(const std::map<std::string, std::string>& installed, const std::string& id) {
    auto it = installed.find(id);
    return it == installed.end() ? std::string() : it->second;
}

}  // namespace

const char* CPluginStatusDao::BuiltInId(BuiltIn which) {
    return kBuiltInTexts[which].id;
}

CPluginStatusDao::InstalledVersions CPluginStatusDao::ReadInstalledVersions() const {
    InstalledVersions installed;
    for (const std::string& folder : HFile::ListDir(m_strExeDir + "plugins/", true, true, StdString())) {
        if (folder.back() != '/') continue;
        const std::string config = folder + "PlugInConfig.xml";
        TiXmlDocument doc;
        if (!HFile::IsFileExist(config) || !XmlLimits::LoadDocument(doc, config, true) || !doc.RootElement())
            continue;
        const char* configId = doc.RootElement()->Attribute("id");
        if (!configId) continue;
        const char* version = doc.RootElement()->Attribute("version");
        installed.emplace(configId, version ? std::string(version) : std::string());
    }
    return installed;
}

std::string CPluginStatusDao::GetInstalledVersion(const std::string& id) const {
    return VersionOf(ReadInstalledVersions(), id);
}

bool CPluginStatusDao::ListedVersion(const std::string& id, std::string* version) const {
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    auto it = m_mapVersions.find(id);
    if (it == m_mapVersions.end()) return false;
    if (version) *version = it->second;
    return true;
}

bool CPluginStatusDao::ListedAndNewer(BuiltIn which, const InstalledVersions& installed) const {
    std::string listed;
    if (!ListedVersion(BuiltInId(which), &listed)) return false;
    // The message data goes with the message plug-in's version.
    const std::string version = VersionOf(installed, which == kBuiltInMsgData ? kMessagePluginId : BuiltInId(which));
    return version.empty() || GlobalFun::IsNewerVersion(listed, version);
}

CPluginStatusDao::RunningPartNeeds CPluginStatusDao::ReadRunningPartNeeds() const {
    RunningPartNeeds needs;
    const std::string desktop = BuiltInId(kBuiltInDesktop);
    const std::string feature = BuiltInId(kBuiltInFeature);
    std::string listed;
    const bool desktopListed = ListedVersion(desktop, &listed);
    const bool featureListed = ListedVersion(feature, nullptr);
    if (!desktopListed && !featureListed) return needs;
    const InstalledVersions installed = ReadInstalledVersions();
    if (desktopListed) {
        const std::string version = VersionOf(installed, desktop);
        needs.desktopInstall = version.empty();
        needs.desktopUpgrade = !version.empty() && GlobalFun::IsNewerVersion(listed, version);
    }
    needs.featureInstall = featureListed && VersionOf(installed, feature).empty();
    return needs;
}

bool CPluginStatusDao::DesktopNeedsInstall() const {
    return ReadRunningPartNeeds().desktopInstall;
}

bool CPluginStatusDao::DesktopNeedsUpgrade() const {
    return ReadRunningPartNeeds().desktopUpgrade;
}

bool CPluginStatusDao::FeatureNeedsInstall() const {
    return ReadRunningPartNeeds().featureInstall;
}

bool CPluginStatusDao::TakenAtNextStart(const PluginInfo& info, bool withFeature) const {
    const RunningPartNeeds needs = ReadRunningPartNeeds();
    return (info.itemtabid == "0" && needs.desktopInstall) || (withFeature && needs.featureInstall) ||
           needs.desktopUpgrade;
}

bool CPluginStatusDao::XpdfNeedsDownload() const {
    return ListedAndNewer(kBuiltInXpdf, ReadInstalledVersions());
}

bool CPluginStatusDao::MsgDataNeedsDownload() const {
    return ListedAndNewer(kBuiltInMsgData, ReadInstalledVersions());
}

bool CPluginStatusDao::MassDataNeedsDownload() const {
    return ListedAndNewer(kBuiltInMassData, ReadInstalledVersions());
}

void CPluginStatusDao::DecideBuiltInDownloads() {
    // Every decision from one look at plugins/, which a download started
    // here may already be changing while the next is decided.
    const InstalledVersions installed = ReadInstalledVersions();
    // 1. and 2. The desktop to install or to upgrade.
    m_bLargeDesktopNeeded = ListedAndNewer(kBuiltInDesktop, installed);
    const std::string feature = BuiltInId(kBuiltInFeature);
    m_bFeatureNeeded = ListedVersion(feature, nullptr) && VersionOf(installed, feature).empty();
    // 3. The staging folders are emptied once, unless they hold a pending update.
    if (m_bLargeDesktopNeeded || m_bFeatureNeeded) {
        if (m_bClearStagingOnce && NoUpdatePending()) {
            m_bClearStagingOnce = false;
            ClearStagingFolders();
        }
        if (m_bLargeDesktopNeeded) DownloadKeldoDeskTop();
        if (m_bFeatureNeeded) DownloadFeature();
    }
    // 4.
    if (ListedAndNewer(kBuiltInXpdf, installed)) DownloadXpdf();
    if (ListedAndNewer(kBuiltInMsgData, installed)) DownloadMsgData();
    if (ListedAndNewer(kBuiltInMassData, installed)) DownloadKeldoMassData();
}

void CPluginStatusDao::StartBuiltInDownload(BuiltIn which) {
    BuiltInState& state = m_builtIns[which];
    std::lock_guard<std::mutex> g(m_threadLock);
    if (IsStopping() || state.downloading || state.downloaded) return;
    CatalogueFileEntry entry;
    {
        std::lock_guard<std::recursive_mutex> lists(m_listLock);
        entry = state.entry;
    }
    // Set here, not by the thread, so that a second refresh before the
    // thread runs starts no second one.
    state.downloading = true;
    if (!state.thread.Start([this, which, entry] { BuiltInDownloadThread(which, entry); })) {
        state.downloading = false;
        Log::Write(Log::kInfo, kBuiltInSource, __LINE__, "%s", kBuiltInTexts[which].starterFailure);
    }
}

void CPluginStatusDao::BuiltInDownloadThread(BuiltIn which, CatalogueFileEntry entry) {
    BuiltInState& state = m_builtIns[which];
    // The address keeps what the engine's block holds.
    if (entry.url.size() > 1999) entry.url.resize(1999);
    const ServiceDownload download = DownloadServiceFile(entry.url);
    if (download.result == ServiceDownload::kSaved) {
        // Code the shell runs: only what the installation's key signed is
        // unpacked; a package that fails the check goes with its task.
        const bool checked = CheckServiceFile(download.file, entry);
        const bool staged = checked && StageBuiltIn(which, download.file);
        if (!staged) Log::Write(Log::kInfo, kBuiltInSource, __LINE__, "%s", kBuiltInTexts[which].threadFailure);
        // A checked package file stays in the download folder.
        DeleteServiceTask(download, checked);
        if (staged) state.downloaded = true;
    } else if (download.result == ServiceDownload::kFailed || download.result == ServiceDownload::kRefused) {
        Log::Write(Log::kInfo, kBuiltInSource, __LINE__, "%s", kBuiltInTexts[which].threadFailure);
    }
    state.downloading = false;
}

bool CPluginStatusDao::StageBuiltIn(BuiltIn which, const std::string& file) {
    const std::string staging = m_strExeDir + "pluginmanager/old_version/";
    if (!HFile::IsDirExist(staging)) HFile::CreateDirs(staging);
    // Unpacked apart first, so that a package that stops half way stages nothing.
    const std::string folder = MakeUnpackFolder();
    bool staged = UnzipPackage(file, folder) && HFile::CopyDir(folder, staging);
    HFileEx::DeletePath(folder);
    if (staged && which == kBuiltInXpdf)
        staged = ReplaceXpdf(m_strExeDir + "plugins/xpdf/", staging + "plugin_xpdf/");
    return staged;
}

bool CPluginStatusDao::ReplaceXpdf(const std::string& pluginFolder, const std::string& stagedFolder) {
    if (!HFile::IsDirExist(stagedFolder)) return false;
    if (!HFile::IsDirExist(pluginFolder)) HFile::CreateDirs(pluginFolder);
    const std::string tree = stagedFolder + "xpdf/";
    if (!HFile::CopyDir(tree, pluginFolder)) return false;
    // What the old version left goes only once the new one is in place (a
    // copy that fails keeps the plug-in's configuration); what the package
    // brings itself was just copied.
    for (const char* old : {"xpdf_bak/", "PlugInConfig.xml"})
        if (!HFile::IsPathExist(tree + old)) HFileEx::DeletePath(pluginFolder + old);
    return true;
}
