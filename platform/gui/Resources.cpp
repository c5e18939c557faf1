/*
 * Gives windowed programs access to embedded resources by forwarding lookups to the platform
 * layer, and builds icons on top of it. LoadIconResource decodes the pictures stored under an id,
 * keeps the best match for the wanted size and redraws it when the size differs.
 */
#include "platform/gui/Resources.h"

#include "platform/Module.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Image.h"

namespace gui {

ModuleInstance GetProgramInstance() {
    return static_cast<ModuleInstance>(plat::GetProgramModule());
}

ModuleInstance GetModuleInstance(const plat::Module& module) {
    return static_cast<ModuleInstance>(plat::GetModuleOfLibrary(module));
}

bool FindResource(ModuleInstance module, const char16_t* type, uint32_t id, ResourceData* out) {
    return plat::FindModuleResource(module, type, id, out);
}

std::unique_ptr<Image> LoadIconResource(ModuleInstance module, uint32_t id, int cx, int cy) {
    std::unique_ptr<Image> best;
    for (const ResourceData& res : plat::FindModuleResources(module, u"ICON", id)) {
        std::unique_ptr<Image> picture = Image::FromMemory(res.data, res.size);
        if (picture->IsNull()) continue;
        if (cx <= 0 || cy <= 0) return picture;
        if (!best) {
            best = std::move(picture);
            continue;
        }
        // For 32 x 32 with pictures of 16, 48 and 64: 16 is held first, 48 replaces it because it
        // fits, and 64 loses because it is not smaller.
        const bool fits = picture->Width() >= cx && picture->Height() >= cy;
        const bool bestFits = best->Width() >= cx && best->Height() >= cy;
        const bool smaller = picture->Width() * picture->Height() < best->Width() * best->Height();
        // A larger picture scaled down keeps its detail; of those the
        // smallest is the nearest. Without one, the largest loses least.
        if ((fits && (!bestFits || smaller)) || (!fits && !bestFits && !smaller)) best = std::move(picture);
    }
    if (!best) return nullptr;
    if (best->Width() == cx && best->Height() == cy) return best;
    Canvas canvas(cx, cy);
    // The target is the whole canvas, so the result takes its proportions from cx and cy.
    canvas.DrawImage(*best, RectF(0, 0, static_cast<float>(cx), static_cast<float>(cy)));
    return canvas.Snapshot();
}

}  // namespace gui
