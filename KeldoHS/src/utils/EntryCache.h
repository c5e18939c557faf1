// Unpacked package entries kept for the next requests: a process-wide cache
// bounded in bytes, the entries used longest ago dropped first. Keys name
// the package file as it is on disk (path and identity, see FileIdentity),
// so a package replaced under the same name never answers with its old
// bytes. An entry larger than an eighth of the bound is not kept: a library
// larger than the bound is served whole all the same, from its package.
// Safe on many threads; the bytes are shared, never copied out.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class EntryCache {
public:
    typedef std::shared_ptr<const std::string> Bytes;
    static constexpr size_t kDefaultCapacity = size_t(64) << 20;

    static EntryCache& GetInstance();

    // Null when the key is not kept.
    Bytes Find(const std::string& key);
    // Kept unless too large for the bound; the bytes are returned either way.
    Bytes Insert(const std::string& key, std::string&& bytes);
    // Drops every entry whose key starts with the prefix (a package's path).
    void DropPrefix(const std::string& prefix);
    void Clear();

    void SetCapacity(size_t bytes);
    size_t GetCapacity() const;
    size_t GetSize() const;

    // "device:inode:size:modification time" of the file, empty when it is
    // missing: a file replaced or rewritten gets another identity.
    static std::string FileIdentity(const std::string& path);
    // The same, always looked up on disk, also inside an IdentityScope.
    static std::string FileIdentityNow(const std::string& path);
    // Whether the path is a regular file, looked at as FileIdentity does.
    static bool IsPackageFile(const std::string& path);

    // While one is alive on a thread, FileIdentity gives each path the
    // identity it had when first looked at in the scope: one request that
    // reads a package in several steps looks at the file once. For serving
    // paths that only read; nests (an inner scope keeps the outer's looks).
    class IdentityScope {
    public:
        IdentityScope();
        ~IdentityScope();
        IdentityScope(const IdentityScope&) = delete;
        IdentityScope& operator=(const IdentityScope&) = delete;

    private:
        bool m_owner;
    };

private:
    EntryCache() = default;
    void TrimLocked();

    struct Item {
        std::string key;
        Bytes bytes;
    };
    mutable std::mutex m_mutex;
    std::list<Item> m_order;  // most recently used first
    std::unordered_map<std::string, std::list<Item>::iterator> m_items;
    size_t m_size = 0;
    size_t m_capacity = kDefaultCapacity;
};
