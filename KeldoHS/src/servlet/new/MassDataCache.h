// The hot-word answers the message plug-in delivered, by library id,
// library version and search word, until the page asks for them. At most
// ten answers; every access holds the cache's lock.
#pragma once

#include <map>
#include <mutex>

#include "utils/core/StdString.h"

class MassDataCache {
public:
    static MassDataCache* GetInstance();

    static constexpr size_t kMaxEntries = 10;

    // {"res":<text>,"state":"200"} with the stored text as it came, or
    // {"state":"100"} while nothing is there.
    StdString GetReply(const StdString& lib, const StdString& v, const StdString& key);
    // A full cache drops the entry whose key sorts first; an entry already
    // there keeps its text.
    void Put(const StdString& lib, const StdString& v, const StdString& key, const StdString& reply);
    void Remove(const StdString& lib, const StdString& v, const StdString& key);
    size_t Size();
    void Clear();

    static StdString MakeKey(const StdString& lib, const StdString& v, const StdString& key);

private:
    std::mutex m_lock;
    std::map<StdString, StdString> m_replies;
};
