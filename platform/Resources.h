// Resources: files embedded into a program or a shared library at build
// time, in place of the Windows resource section. The CMake function
// keldo_embed_resources(<target> <type> <id> <file> ...) writes a source
// that pulls each file in whole and registers it, when the module is
// loaded, with the module that holds it; FindModuleResource finds one by
// module, type (letters compared without case) and numeric id. A module
// is named by its link map: the program's own, the one holding an
// address, or a library loaded through plat::Module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

class Module;

struct ResourceData {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// What the generated source registers.
struct ResourceEntry {
    const char16_t* type;
    uint32_t id;
    const uint8_t* begin;
    const uint8_t* end;
};

class ResourceRegistration {
public:
    ResourceRegistration(const ResourceEntry* entries, size_t count);
    ~ResourceRegistration();
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    const ResourceEntry* m_entries;
};

// The program's own module.
const void* GetProgramModule();
// The module that holds the code or data at address; null when none does.
const void* GetModuleOfAddress(const void* address);
// The module of a loaded library; null when it holds none.
const void* GetModuleOfLibrary(const Module& module);
// False with errno ENOENT when the module (null: the program) has no such
// resource. Of several with that type and id, the first registered.
bool FindModuleResource(const void* module, const char16_t* type, uint32_t id, ResourceData* out);
// Every resource of that type and id, in the order they were registered
// (an icon may come as pictures of several sizes).
std::vector<ResourceData> FindModuleResources(const void* module, const char16_t* type, uint32_t id);

}  // namespace plat
