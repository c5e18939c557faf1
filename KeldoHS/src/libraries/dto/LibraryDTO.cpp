#include "libraries/dto/LibraryDTO.h"

#include <ctime>

#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"

namespace {
const char* const kSrc = "src/libraries/dto/LibraryDTO";

// Process-wide locks live to the very end of the process: threads still
// running during exit must not find them destroyed.
HLock& LibraryLock() {
    static HLock* lock = new HLock();
    return *lock;
}
}  // namespace

StdString MakeLibKey(const StdString& libId, const StdString& libVersion) {
    StdString key = libId;
    key.Append(StdString(u" ")).Append(libVersion);
    return key;
}

HSharedLock& SearchIndexLock() {
    static HSharedLock* lock = new HSharedLock();
    return *lock;
}

SearchIndexReadGuard::SearchIndexReadGuard() {
    SearchIndexLock().LockShared();
}

SearchIndexReadGuard::~SearchIndexReadGuard() {
    SearchIndexLock().UnlockShared();
}

SearchIndexWriteGuard::SearchIndexWriteGuard() {
    SearchIndexLock().LockExclusive();
}

SearchIndexWriteGuard::~SearchIndexWriteGuard() {
    SearchIndexLock().UnlockExclusive();
}

LibraryDTO::LibraryDTO(const std::string& libPath) {
    m_strLibPath = libPath;
}

LibraryDTO::~LibraryDTO() = default;

LibraryDTO::LibraryDTO(const LibraryDTO& other)
    : LibraryDTOFields(other.LockedFields()), std::enable_shared_from_this<LibraryDTO>() {}

LibraryDTO& LibraryDTO::operator=(const LibraryDTO& other) {
    if (this != &other) {
        // The package may be another one now.
        std::lock_guard<std::mutex> guard(m_packageMutex);
        m_package.reset();
        HAutoLock lock(GetLock());
        LibraryDTOFields::operator=(other);
    }
    return *this;
}

LibraryDTOFields LibraryDTO::LockedFields() const {
    HAutoLock lock(GetLock());
    return *this;
}

HLock& LibraryDTO::GetLock() {
    return LibraryLock();
}

StdString LibraryDTO::GetLibKey() const {
    HAutoLock lock(GetLock());
    return MakeLibKey(m_strLibId, m_strLibVersion);
}

void LibraryDTO::AddSearchBigTypeKey(const tagSearchType& key) {
    HAutoLock lock(GetLock());
    m_vtSearchBigTypeKeys.push_back(key);
}

void LibraryDTO::AddSearchSmallTypeKey(const tagSearchType& key) {
    HAutoLock lock(GetLock());
    m_vtSearchSmallTypeKeys.push_back(key);
}

void LibraryDTO::SetLastVisitTime(int64_t t) {
    HAutoLock lock(GetLock());
    m_tlastVisitTime = t == 0 ? static_cast<int64_t>(time(nullptr)) : t;
}

LibraryDTOPtr LibraryDTO::GetTopLib() {
    HAutoLock lock(GetLock());
    LibraryDTOPtr top = m_pTopLib.lock();
    if (!top) {
        m_pTopLib = weak_from_this();
        top = m_pTopLib.lock();
    }
    return top;
}

void LibraryDTO::SetTopLib(const LibraryDTOPtr& top) {
    HAutoLock lock(GetLock());
    m_pTopLib = top;
}

ZipFile* LibraryDTO::OpenPackage() {
    if (m_package) return m_package.get();
    auto zip = std::make_unique<ZipFile>();
    const std::string path = GetLibPath();
    if (!zip->Open(path)) {
        Log::Write(Log::kError, kSrc, __LINE__, "LibraryDTO::FillContentCache zip:[%s] Open failed.", path.c_str());
        return nullptr;
    }
    {
        // Every entry once: later look-ups never read the package's directory.
        HAutoLock lock(GetLock());
        int index = -1;
        for (const std::string& name : zip->GetItemNames())
            zip->GetFileSize(name, index, m_mapFolderCache, m_mapFileCache);
        m_bContentCache = true;
    }
    m_package = std::move(zip);
    return m_package.get();
}

void LibraryDTO::FillContentCache() {
    std::lock_guard<std::mutex> guard(m_packageMutex);
    OpenPackage();
}

bool LibraryDTO::HasPackageEntry(const std::string& entryName) {
    std::lock_guard<std::mutex> guard(m_packageMutex);
    ZipFile* zip = OpenPackage();
    if (!zip) return false;
    HAutoLock lock(GetLock());
    int index = -1;
    return zip->GetFileSize(entryName, index, m_mapFolderCache, m_mapFileCache) >= 0;
}

bool LibraryDTO::ReadPackageEntry(const std::string& entryName, std::string& out) {
    out.clear();
    std::lock_guard<std::mutex> guard(m_packageMutex);
    ZipFile* zip = OpenPackage();
    if (!zip) {
        Log::Write(Log::kError, kSrc, __LINE__, "Unable to open zip file.");
        return false;
    }
    int index = -1;
    int64_t size = -1;
    {
        HAutoLock lock(GetLock());
        size = zip->GetFileSize(entryName, index, m_mapFolderCache, m_mapFileCache);
    }
    if (size < 0) return false;
    try {
        out.resize(static_cast<size_t>(size));
        size_t filled = 0;
        // A buffer of the entry's size takes it in one call.
        zip->UnzipFileToMemory(entryName, index, out.empty() ? nullptr : &out[0], out.size(), filled);
        out.resize(filled);
    } catch (const ZipException& e) {
        Log::Write(Log::kError, kSrc, __LINE__, "reading [%s] of [%s] failed: %s", entryName.c_str(),
                   GetLibPath().c_str(), e.what());
        out.clear();
        return false;
    }
    return true;
}

std::string LibraryDTO::GetSearchIndexPath(bool bIndexing) const {
    SearchIndexReadGuard indexLock;
    HAutoLock lock(GetLock());
    if (bIndexing && !m_strOldIndexPath.empty() && HFile::IsDirExist(m_strOldIndexPath)) return m_strOldIndexPath;
    return m_strIndexPath;
}

bool LibraryDTO::PrepareTopLibKey() {
    HAutoLock lock(GetLock());
    LibraryDTOPtr top = m_pTopLib.lock();
    _boost_temp_m_topLibKey = top ? top->GetLibKey() : StdString();
    return true;
}

bool LibraryDTO::ResolveTopLib(const LibraryDTOPtrMap& libraries) {
    HAutoLock lock(GetLock());
    if (_boost_temp_m_topLibKey.IsEmpty()) {
        m_pTopLib.reset();
        return true;
    }
    auto it = libraries.find(_boost_temp_m_topLibKey);
    if (it == libraries.end()) return false;
    m_pTopLib = it->second;
    return true;
}

void LibraryDTO::ClearArchiveTemps() {
    HAutoLock lock(GetLock());
    _boost_temp_m_vtSearchBigTypeKeys.clear();
    _boost_temp_m_vtSearchSmallTypeKeys.clear();
    _boost_temp_m_topLibKey.Clear();
}
