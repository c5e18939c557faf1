#include "httpd/Resource.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "ameliorate/dao/AmeliorateManage.h"
#include "comparelibrary/dao/CmpTaskThreadList.h"
#include "comparelibrary/dao/NaviMD5Task.h"
#include "extend/dao/OpenAdDao.h"
#include "extend/dao/RereshCGI24HourDao.h"
#include "httpd/Config.h"
#include "httpd/DownloadServer.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dao/SearchWordsManage.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibService.h"
#include "navi/dao/OfficeConvertTaskMap.h"
#include "search/analyzer/AnalysisFactory.h"
#include "search/dao/SearchDao.h"
#include "search/dao/SearcherSet.h"
#include "search/dao/SpellCheckSearchDao.h"
#include "search/util/SearchFieldConfig.h"
#include "search/util/highlight/CommonHighlight.h"
#include "upgrade/dao/DownloadDAO.h"
#include "upgrade/dao/KeldoWispDlTaskManager.h"
#include "upgrade/dto/DownloadState.h"
#include "upgrade/service/UpgradeService.h"
#include "upgrade/service/UpgradeTray.h"
#include "virtualfolder/service/VtlFldrService.h"
#include "utils/HFile.h"
#include "utils/Locale.h"
#include "utils/core/Log.h"
#include "utils/MessageBundle.h"
#include "utils/Singleton.h"
#include "utils/task/TaskListDao.h"

namespace {
const char* const kResourceSource = "src/httpd/Resource";

// A stop of the server cuts the start-up warming short: what it has not
// loaded yet the first search that needs it loads.
bool StopRequested() {
    return Config::GetInstance()->IsIndexStopRequested();
}

// Opens the searchers of every installed library's index and spell
// folders, which the pool keeps, so that the first search after a start
// reads them as the next one does: readers of each at once, as many as
// searches side by side would open one after the other; with stamps, each
// folder's content stamp is taken too (SearcherSet::FirstOfCopies). False
// when a stop cut it short.
bool OpenSearchers(SearchPathMap paths, size_t readers, bool stamps) {
    SearchDao::CheckSearchPaths(paths);
    for (const auto& entry : paths) {
        try {
            // The folder stays put while it is opened, as for a search.
            SearchIndexReadGuard guard;
            std::vector<std::unique_ptr<SearcherSet>> held;
            for (size_t i = 0; i < readers; ++i) {
                if (StopRequested()) return false;
                held.push_back(std::make_unique<SearcherSet>());
                held.back()->Open(SearchPathMap{entry});
            }
            int copies = 0;
            if (stamps && !held.empty()) held.front()->FirstOfCopies(copies);
        } catch (CLuceneError&) {
            // The search that needs the folder says what is wrong with it.
        }
    }
    return true;
}
}  // namespace

// Released once at process exit.
static Singleton<Resource>::ReleaseAtExit g_resourceRelease;

Resource* Resource::GetInstance() {
    return Singleton<Resource>::GetInstance();
}

HLock& Resource::GetJsCssLock() {
    static HLock lock;
    return lock;
}

void Resource::Init() {
    Config* config = Config::GetInstance();
    SysParam& param = config->GetSysParam();
    std::string root = config->GetRootPath();

    Log::Init(root + param.GetLogPath(), "KeldoHS", "system.log");
    param.SetResourceBundle(new MessageBundle(root + "resource", Locale::FromName(param.GetLanguage())));
    // Search type names follow the interface language.
    LibraryDataDTO::GetInstance()->SetInterfaceLanguage(param.GetLanguage());
    for (const SearchBigType& type : SearchFieldConfig::GetInstance()->GetSearchBigTypes())
        LibraryDataDTO::GetInstance()->AddConfiguredSearchType(type.field, type.zh, type.en);

    std::string docRoot = root + param.GetDocRoot();
    if (!HFile::IsDirExist(docRoot)) HFile::CreateDirs(docRoot);

    InitHighlightResources();

    config->SetIndexStopRequested(false);
    SetLibraryLoadPassed(false);
    // What the first search would otherwise load while it is waited for:
    // the analyzer's word list, and (the first search without hits, with
    // every other such search waiting for it) the spelling dictionary.
    // Beside the start-up index work, never holding it up.
    m_warmThread = HThread::CreateThread([]() -> unsigned int {
        if (StopRequested()) return 0;
        AnalysisFactory::LoadAnalyzer(StopRequested);
        if (!StopRequested()) SpellCheckSearchDao::LoadShippedDictionary(StopRequested);
        if (StopRequested())
            Log::Write(Log::kInfo, kResourceSource, __LINE__, "start-up warming cut short by the stop");
        return 0;
    });
    // The start-up is not over for whoever asks before its work has begun.
    config->SetOpeningSearchers(true);
    m_indexThread = HThread::CreateThread([this]() -> unsigned int {
        InitIndexThread();
        return 0;
    });
    if (!m_indexThread) {
        SetLibraryLoadPassed(true);
        config->SetOpeningSearchers(false);
    }

    // A read-only server imports no downloads.
    if (!param.IsReadOnly()) {
        KeldoWispDlTaskManager::CreateEvents();
        KeldoWispDlTaskManager::Start();
    }

    bool jsCssOpen = false;
    {
        HAutoLock guard(GetJsCssLock());
        jsCssOpen = m_jsCssZip.Open(root + "jscss.zip");
    }
    if (!jsCssOpen) {
        Log::Write(Log::kFatal, kResourceSource, __LINE__, "jscss.zip does not exist.");
        return;
    }
    Log::Write(Log::kInfo, kResourceSource, __LINE__, "load file 'jscss.zip' successfully");

    m_dataBaseManage.Open(root + param.GetDbFile());
    if (!param.IsReadOnly()) {
        UpgradeService::InitSuggest();
        UpgradeService::Init();
    }
}

void Resource::InitIndexThread() {
    Config* config = Config::GetInstance();
    TaskListDao* naviTasks = NaviMD5Task::GetTaskList();
    naviTasks->CreateEvents();
    naviTasks->Start();

    config->SetIndexInitDone(false);
    config->SetIndexing(true);
    // A stop during start-up ends the work between its steps.
    bool completed = false;
    if (!config->IsIndexStopRequested()) {
        LibDao::Reset();
        LibService::InitLib();
        // Registries whose loading a stop cut short must never replace
        // the archives they came from.
        m_bLibrariesLoaded = !config->IsIndexStopRequested();
    }
    SetLibraryLoadPassed(true);
    if (m_bLibrariesLoaded) {
        LibTreeProperty::GetInstance()->RemoveStaleDtoProperties(LibraryDataDTO::GetInstance()->SyncGetLibraryMap());
        if (config->IsUserDataRefreshed()) {
            DownloadConfig download = DownloadState::GetInstance()->GetDownloadConfig();
            if (download.bflag) UpgradeTray::GetInstance()->PostTrayState(download.nPushLoop);
            DownloadDAO::GetInstance()->AutoUpgrade();
        }
    }
    if (m_bLibrariesLoaded && !config->IsIndexStopRequested()) {
        LibService::RunIndexJobs();
        NaviMD5Task::AddAllLibs(naviTasks);
        completed = !config->IsIndexStopRequested();
    }
    config->SetIndexing(false);
    if (completed) config->SetIndexInitDone(true);
    printf("init index successfully\n");
    fflush(stdout);
    // The searchers are opened once the index work has ended, on the
    // folders searches read from now on; the start-up is over for whoever
    // asks once they are, and a stop ends this between two openings.
    if (completed) {
        const bool opened = OpenSearchers(LibService::GetAllSearchPaths(), SearcherPool::kReadersPerFolder, false) &&
                            // Only a search without hits reads them, and
                            // tells which hold the same index.
                            OpenSearchers(LibService::GetAllSpellPaths(), 1, true);
        if (!opened)
            Log::Write(Log::kInfo, kResourceSource, __LINE__,
                       "searchers of the start-up not all opened: the server stops");
    }
    config->SetOpeningSearchers(false);
}

void Resource::SetLibraryLoadPassed(bool passed) {
    {
        std::lock_guard<std::mutex> guard(m_loadPassedMutex);
        m_bLoadPassed = passed;
    }
    if (passed) m_loadPassedCondition.notify_all();
}

void Resource::WaitLibraryLoadPassed() {
    std::unique_lock<std::mutex> guard(m_loadPassedMutex);
    m_loadPassedCondition.wait(guard, [this] { return m_bLoadPassed; });
}

void Resource::Exit() {
    Config* config = Config::GetInstance();
    // The start-up work and its warming end at their next step.
    config->SetIndexStopRequested(true);
    // Every answered search's word is on disk before the server ends.
    SearchWordsManage::GetInstance()->Flush();
    {
        HAutoLock guard(GetJsCssLock());
        m_jsCssZip.Close();  // nothing to do when it never opened
    }

    // The index thread is stopped before anything is saved: registries it
    // is still loading are never written over the archives.
    if (m_indexThread) {
        HThread::WaitForThread(m_indexThread);
        m_indexThread.reset();
    }
    if (m_warmThread) {
        HThread::WaitForThread(m_warmThread);
        m_warmThread.reset();
    }
    if (m_bLibrariesLoaded) {
        if (!LibService::SaveBin())
            Log::Write(Log::kInfo, kResourceSource, __LINE__, "LibService::SaveBin() fail -- Resource::Exit()");
    } else {
        Log::Write(Log::kWarning, kResourceSource, __LINE__,
                   "libraries were not loaded whole, their archives are kept");
    }
    if (!m_dataBaseManage.Close())
        Log::Write(Log::kWarning, kResourceSource, __LINE__,
                   "Close and exit database failed, and data may not be saved. It include note and bookmark");

    AmeliorateManage::GetInstance()->WaitBackUpThread();
    VtlFldrService::StopWatcher();
    RereshCGI24HourDao::GetInstance()->Stop();
    OpenAdDao::GetInstance()->StopRefreshThread();
    // The comparison workers are joined before the plug-ins are freed: one
    // may be inside the comparison library.
    CmpTaskThreadList::GetInstance()->Stop();
    CmpTaskThreadList::GetInstance()->WaitCompareThreads();
    config->UnloadPlugins();
    DownloadServer::GetInstance()->HSDestroyDownload();
    NaviMD5Task::GetTaskList()->Stop();
    KeldoWispDlTaskManager::Stop();
    DownloadDAO::GetInstance()->ClearUpgradePatchMapResult();
    // The converters are ended first: none may write into the folder after it is removed.
    OfficeConvertTaskMap::GetInstance()->TerminateAll();
    RemoveOfficeTmp();
}

std::string Resource::GetOfficeTmpFolder() {
    return Config::GetInstance()->GetRootPath() + kOfficeTmp + "/";
}

void Resource::RemoveOfficeTmp() {
    // Removed in-process: no shell command line is built from the path.
    const std::string folder = GetOfficeTmpFolder();
    if (HFile::IsDirExist(folder) && !HFile::DeleteDir(folder))
        Log::Write(Log::kError, kResourceSource, __LINE__, "delete officetmp failed!");
}
