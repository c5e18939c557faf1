/*
 * Keeps one process-wide map from a module's link map to the resource tables registered from it,
 * and answers lookups by scanning those tables. A registration finds its module from the address
 * of its own table, so registering and looking up meet on the same link map pointer. One mutex
 * guards the map for registration, removal and lookup. Results point at the registered bytes
 * without copying them, so they are valid only while the module stays loaded.
 */
#include "platform/Resources.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Module.h"

namespace plat {

namespace {
struct Registered {
    const ResourceEntry* entries;
    size_t count;
};

std::mutex& RegistryMutex() {
    // Never destroyed, so registrations running as static constructors or destructors can use it
    // whatever their order.
    static auto* m = new std::mutex;
    return *m;
}

// Module (its link map) -> the resource tables it registered.
std::map<const void*, std::vector<Registered>>& Registry() {
    static auto* r = new std::map<const void*, std::vector<Registered>>;
    return *r;
}

bool SameType(const char16_t* a, const char16_t* b) {
    // Folds ASCII letters only. A shorter text differs at its terminator, so neither is read past
    // its end: "icon" against "ICONS" stops at 0 against S.
    for (;; ++a, ++b) {
        char16_t x = *a, y = *b;
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
        if (!x) return true;
    }
}
}  // namespace

ResourceRegistration::ResourceRegistration(const ResourceEntry* entries, size_t count) : m_entries(entries) {
    const void* module = GetModuleOfAddress(entries);
    std::lock_guard<std::mutex> g(RegistryMutex());
    Registry()[module].push_back(Registered{entries, count});
}

ResourceRegistration::~ResourceRegistration() {
    std::lock_guard<std::mutex> g(RegistryMutex());
    // Searches by table address in every module, so removal does not depend on resolving the
    // module again. An emptied list stays in the map.
    for (auto& module : Registry()) {
        auto& tables = module.second;
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            if (it->entries == m_entries) {
                tables.erase(it);
                return;
            }
        }
    }
}

const void* GetProgramModule() {
    static const void* program = [] {
        void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
        link_map* map = nullptr;
        if (self) {
            // The link map stays valid after dlclose, since the main program is never unloaded.
            dlinfo(self, RTLD_DI_LINKMAP, &map);
            dlclose(self);
        }
        return static_cast<const void*>(map);
    }();
    return program;
}

const void* GetModuleOfAddress(const void* address) {
    Dl_info info;
    void* extra = nullptr;
    if (!dladdr1(address, &info, &extra, RTLD_DL_LINKMAP)) return nullptr;
    return extra;
}

const void* GetModuleOfLibrary(const Module& module) {
    if (!module.GetHandle()) return nullptr;
    link_map* map = nullptr;
    if (dlinfo(module.GetHandle(), RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

std::vector<ResourceData> FindModuleResources(const void* module, const char16_t* type, uint32_t id) {
    std::vector<ResourceData> found;
    if (!module) module = GetProgramModule();
    if (!type) return found;
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto it = Registry().find(module);
    if (it == Registry().end()) return found;
    for (const Registered& table : it->second) {
        for (size_t i = 0; i < table.count; ++i) {
            const ResourceEntry& e = table.entries[i];
            // The end is exclusive: begin 0x1000 and end 0x1010 give 16 bytes.
            if (e.id == id && SameType(e.type, type))
                found.push_back(ResourceData{e.begin, static_cast<size_t>(e.end - e.begin)});
        }
    }
    return found;
}

bool FindModuleResource(const void* module, const char16_t* type, uint32_t id, ResourceData* out) {
    std::vector<ResourceData> found = FindModuleResources(module, type, id);
    if (found.empty()) {
        // On failure *out keeps its earlier content.
        errno = ENOENT;
        return false;
    }
    *out = found.front();
    return true;
}

}  // namespace plat
