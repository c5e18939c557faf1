// GlobalFun's one part on the window layer: the update window's pictures.
#include <cerrno>

#include "KeldoVersion/src/GlobalFun.h"
#include "platform/gui/Image.h"
#include "platform/gui/Resources.h"
#include "utils/core/Log.h"

namespace {
const char* const kGlobalPngSource = "src/GlobalFun";
}  // namespace

// Both failures are logged with the id and return null, so the caller decides what to do without
// the picture.
std::unique_ptr<gui::Image> GlobalFun::LoadPngResource(const char16_t* type, uint32_t id) const {
    gui::ResourceData res;
    // An empty resource counts as missing, so the decoder is not given zero bytes.
    if (!gui::FindResource(static_cast<gui::ModuleInstance>(m_moduleInstance), type, id, &res) || res.size == 0) {
        Log::Write(Log::kError, kGlobalPngSource, __LINE__, "GlobalFun::LoadPngResource: no resource %u, error %d",
                   id, errno);
        return nullptr;
    }
    std::unique_ptr<gui::Image> image = gui::Image::FromMemory(res.data, res.size);
    // Decoding may also fail by giving an image object without content; callers thus only need to
    // test for null.
    if (!image || image->IsNull()) {
        Log::Write(Log::kError, kGlobalPngSource, __LINE__, "GlobalFun::LoadPngResource: resource %u does not decode",
                   id);
        return nullptr;
    }
    return image;
}
