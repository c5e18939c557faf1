// Resources of windowed programs: files embedded into a program or a
// shared library at build time (the CMake function
// keldo_add_resources(<target> <type> <id> <file> ...), over the platform
// layer's resources), found by module, type (letters compared without
// case) and numeric id. A module is the program itself (a null
// ModuleInstance) or a library loaded through plat::Module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Resources.h"
#include "platform/gui/Messages.h"

namespace gui {

class Image;

// The program's own module.
ModuleInstance GetProgramInstance();
// The module of a loaded library; null when it holds none.
ModuleInstance GetModuleInstance(const plat::Module& module);

using ResourceData = plat::ResourceData;

// False with errno ENOENT when the module has no such resource.
bool FindResource(ModuleInstance module, const char16_t* type, uint32_t id, ResourceData* out);

// An icon resource (type "ICON": any picture format) at cx x cy pixels;
// null when it is missing or does not decode. An icon may be embedded as
// several pictures under one id: the one of that size is taken, else the
// smallest larger one, else the largest, scaled to the size. Without a size
// (cx or cy not above 0) the first picture comes at its own size.
std::unique_ptr<Image> LoadIconResource(ModuleInstance module, uint32_t id, int cx, int cy);

// What the generated source of keldo_add_resources registers.
using ResourceEntry = plat::ResourceEntry;
using ResourceRegistration = plat::ResourceRegistration;

}  // namespace gui
