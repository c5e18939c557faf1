#include "search-core/IsIndexRight.h"

#include <CLucene.h>

#include "utils/HFile.h"

namespace searchcore {

bool IsIndexRight(const std::string& path) {
    if (!HFile::IsDirExist(path)) return false;
    if (!lucene::index::IndexReader::indexExists(path.c_str())) return false;
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open(path.c_str());
    try {
        reader->close();
    } catch (...) {
        _CLDELETE(reader);
        throw;
    }
    _CLDELETE(reader);
    return true;
}

}  // namespace searchcore
