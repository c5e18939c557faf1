#include "search/dao/SearchDao.h"

#include <CLucene.h>

#include <memory>

#include "platform/PlatFile.h"
#include "search-core/IsIndexRight.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"

namespace {

const char kSegmentsPrefix[] = "segments_";
// The format segments.gen starts with.
const int32_t kGenerationFormat = -2;

bool IsBase36Digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

// The highest generation among the folder's "segments_<base 36>" files:
// a folder lists in no fixed order, and an older segments file may remain
// beside the current one. False when there is none.
bool NewestSegmentsGeneration(const std::string& path, uint32_t& generation) {
    bool found = false;
    plat::ForEachEntry(path, [&](const std::string& name) {
        std::string digits = name.compare(0, sizeof kSegmentsPrefix - 1, kSegmentsPrefix) == 0
                                 ? name.substr(sizeof kSegmentsPrefix - 1)
                                 : std::string();
        bool valid = !digits.empty();
        for (char c : digits) valid = valid && IsBase36Digit(c);
        if (valid) {
            uint32_t g = ParseBase36(digits);
            if (!found || g > generation) generation = g;
            found = true;
        }
        return true;
    });
    return found;
}

struct DirectoryCloser {
    void operator()(lucene::store::Directory* dir) const {
        dir->close();
        _CLDECDELETE(dir);
    }
};

struct InputCloser {
    void operator()(lucene::store::IndexInput* input) const {
        input->close();
        _CLDELETE(input);
    }
};

// The generation segments.gen records when both of its copies agree (their
// low 32 bits, as the segments file names carry them).
bool StoredGeneration(const std::string& path, uint32_t& generation) {
    std::unique_ptr<lucene::store::Directory, DirectoryCloser> dir(
        lucene::store::FSDirectory::getDirectory(path.c_str()));
    lucene::store::IndexInput* raw = nullptr;
    CLuceneError error;
    if (!dir->openInput("segments.gen", raw, error)) return false;
    std::unique_ptr<lucene::store::IndexInput, InputCloser> input(raw);
    if (input->readInt() != kGenerationFormat) return false;
    uint32_t first = static_cast<uint32_t>(input->readLong());
    uint32_t second = static_cast<uint32_t>(input->readLong());
    if (first != second) return false;
    generation = first;
    return true;
}

}  // namespace

HSharedLock& SearchDao::GetLock() {
    static HSharedLock* lock = new HSharedLock();
    return *lock;
}

bool SearchDao::IsIndexRight(const std::string& path) {
    HSharedReadGuard guard(GetLock());
    try {
        return searchcore::IsIndexRight(path);
    } catch (CLuceneError& e) {
        KLOG(3, "Compare Segment Generation failed, exception %s", e.what());
    }
    return false;
}

bool SearchDao::CheckSegmentGeneration(const std::string& path) {
    HSharedReadGuard guard(GetLock());
    try {
        uint32_t fileGeneration = 0, storedGeneration = 0;
        if (!NewestSegmentsGeneration(path, fileGeneration)) return false;
        return StoredGeneration(path, storedGeneration) && fileGeneration == storedGeneration;
    } catch (CLuceneError& e) {
        KLOG(3, "Compare Segment Generation failed, exception %s", e.what());
    }
    return false;
}

bool SearchDao::IsIndexExist(const std::string& path) {
    HSharedReadGuard guard(GetLock());
    try {
        // The core opens a reader and closes it again.
        if (searchcore::IsIndexRight(path)) return false;
        KLOG(1, "IsIndexExist, open index[%s] failed[%s]", path.c_str(), "no segments file");
    } catch (CLuceneError& e) {
        KLOG(1, "IsIndexExist, open index[%s] failed[%s]", path.c_str(), e.what());
    } catch (...) {
        KLOG(1, "IsIndexExist, open index[%s] unknown error.", path.c_str());
    }
    return true;
}

void SearchDao::CheckSearchPaths(SearchPathMap& paths) {
    for (auto it = paths.begin(); it != paths.end();) {
        const std::string& path = it->second;
        bool usable = !path.empty() && HFile::IsDirExist(path) && (CheckSegmentGeneration(path) || !IsIndexExist(path));
        it = usable ? std::next(it) : paths.erase(it);
    }
}

uint32_t ParseBase36(const std::string& text) {
    uint32_t value = 0;
    for (char c : text) {
        if (!IsBase36Digit(c)) break;
        uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'a' + 10);
        value = value * 36u + digit;
    }
    return value;
}
