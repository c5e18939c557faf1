// Engine objects held by std::unique_ptr: closed and freed on every path,
// also when the engine throws (a failing close is ignored then).
#pragma once

#include <CLucene.h>

#include <memory>

namespace searchcore {

struct LuceneCloser {
    template <class T>
    void operator()(T* object) const {
        try {
            object->close();
        } catch (...) {
        }
        _CLDELETE(object);
    }
    // Directories are shared by reference count.
    void operator()(lucene::store::Directory* dir) const {
        try {
            dir->close();
        } catch (...) {
        }
        _CLDECDELETE(dir);
    }
};

template <class T>
using LucenePtr = std::unique_ptr<T, LuceneCloser>;

}  // namespace searchcore
