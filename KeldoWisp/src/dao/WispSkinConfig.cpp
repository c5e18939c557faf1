/*
 * Reads a skin's XML description into one shared object, which keeps the picture paths and title
 * colour of the last skin that loaded until another load succeeds.
 */
#include "KeldoWisp/src/dao/WispSkinConfig.h"

#include <tinyxml.h>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"

namespace {

const char* const kSkinSource = "dao/WispSkinConfig";

}  // namespace

WispSkinConfig* WispSkinConfig::GetInstance() {
    static WispSkinConfig config;
    return &config;
}

bool WispSkinConfig::Load(const std::string& skin) {
    const std::string skins = GlobalResource::GetInstance()->GetRootPath() + "keldowispskin/";
    const std::string resolved = HFile::ResolveUnder(skins, skin);
    if (resolved.empty()) {
        Log::Write(Log::kError, kSkinSource, __LINE__, "skin name refused: %s", skin.c_str());
        return false;
    }
    const std::string folder = HFileEx::NormalizeDirPath(resolved);
    Jquery doc;
    if (!doc.LoadFile(folder + "skin.xml", true)) return false;
    // Members are assigned only from here on, after the last failing return, so a failed load
    // cannot mix two skins.
    m_folder = folder;
    const auto picture = [&](const char* element) {
        // NormalizeDirPath left one "/" at the end of the folder, so the name is simply appended:
        // "top.png" gives folder + "top.png".
        return folder + Jquery::GetAttr(Jquery::FindFirst(doc.GetDocument(), element), "name");
    };
    m_caption = picture("captionbk");
    m_skin = picture("btnskin");
    m_min = picture("btnmin");
    m_dropMenu = picture("btndropmenu");
    m_close = picture("btnclose");
    m_color = Jquery::GetAttr(Jquery::FindFirst(doc.GetDocument(), "keldowisp"), "color");
    return true;
}
