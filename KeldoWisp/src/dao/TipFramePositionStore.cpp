/*
 * Keeps one window position as five integers and moves them between memory and an ini section.
 * Load has to run before Save, because it sets the path Save writes to; the getters and setters
 * touch only the fields.
 */
#include "KeldoWisp/src/dao/TipFramePositionStore.h"

#include <unistd.h>

#include "platform/ProfileIni.h"
#include "utils/core/StringConvert.h"

namespace {

const char16_t* const kSection = u"TipFrame";

}  // namespace

TipFramePositionStore* TipFramePositionStore::GetInstance() {
    static TipFramePositionStore store;
    return &store;
}

bool TipFramePositionStore::Load(const std::string& path) {
    m_path = path;
    m_fileMissing = access(path.c_str(), F_OK) != 0;
    const plat::ProfileDoc doc = plat::ReadProfile(path);
    m_left = doc.GetInt(kSection, u"Left", -1);
    m_top = doc.GetInt(kSection, u"Top", -1);
    m_width = doc.GetInt(kSection, u"Width", -1);
    m_height = doc.GetInt(kSection, u"Height", -1);
    m_berthState = doc.GetInt(kSection, u"BerthState", 0);
    // A stored -1 reads the same as a missing key. The berth state has its own default of 0 and
    // does not count here.
    return m_left != -1 && m_top != -1 && m_width != -1 && m_height != -1;
}

bool TipFramePositionStore::Save() {
    if (m_path.empty()) return false;
    const std::pair<const char16_t*, int> values[] = {
        {u"Width", m_width}, {u"Height", m_height}, {u"Left", m_left}, {u"Top", m_top}, {u"BerthState", m_berthState},
    };
    return plat::UpdateProfile(m_path, [&](plat::ProfileDoc& doc) {
        for (const auto& v : values) doc.SetString(kSection, v.first, DecimalText(v.second));
        return true;
    });
}
