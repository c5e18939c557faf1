// The package entry index a library keeps: folder path -> folder index, and
// (folder index, file name) -> (entry index, uncompressed size). The zip
// reader fills both while it looks entries up, so the ordering of the file
// cache's key is shared with it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/serialization/string.hpp>

struct tagZipContentKey {
    uint32_t nDirIndex = 0;
    std::string lpFileName;  // narrow name inside the folder

    // By folder index, then by file name byte by byte.
    bool operator<(const tagZipContentKey& o) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& nDirIndex& lpFileName;
    }
};

struct tagZipContentValue {
    int32_t nIndex = 0;
    uint32_t nSize = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& nIndex& nSize;
    }
};

typedef std::map<std::string, uint32_t> ZipFolderCache;
typedef std::map<tagZipContentKey, tagZipContentValue> ZipFileCache;
