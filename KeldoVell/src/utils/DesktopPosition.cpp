#include "KeldoVell/src/utils/DesktopPosition.h"

#include <utility>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/ProfileIni.h"
#include "utils/Singleton.h"

namespace {

const char16_t* const kSection = u"Desktop";
// The desktop kind was read into a buffer of 260 characters.
constexpr int kMaxInitDesktop = 259;

StdString Number(int n) {
    StdString text;
    text.Format(u"%d", n);
    return text;
}

// At most kMaxInitDesktop units, never ending in half of a pair.
StdString Bounded(const StdString& text) {
    if (text.Length() <= kMaxInitDesktop) return text;
    int n = kMaxInitDesktop;
    const char16_t last = text.Str()[static_cast<size_t>(n - 1)];
    if (last >= 0xD800 && last <= 0xDBFF) --n;
    return text.SubString(0, n);
}

}  // namespace

DesktopPosition* DesktopPosition::GetInstance() {
    return Singleton<DesktopPosition>::GetInstance();
}

bool DesktopPosition::Load(const std::string& path) {
    m_strPath = path;
    m_bFileMissing = !plat::IsFile(path);
    const plat::ProfileDoc doc = plat::ReadProfile(path);
    m_nLeft = doc.GetInt(kSection, u"Left", -1);
    m_nTop = doc.GetInt(kSection, u"Top", -1);
    m_nWidth = doc.GetInt(kSection, u"Width", -1);
    m_nHeight = doc.GetInt(kSection, u"Height", -1);
    m_nBerthState = doc.GetInt(kSection, u"BerthState", 0);
    m_strInitDesktop = Bounded(doc.GetString(kSection, u"InitDesktop", StdString()));
    m_strInitDesktop.Trim();
    return m_nLeft != -1 && m_nTop != -1 && m_nWidth != -1 && m_nHeight != -1;
}

bool DesktopPosition::Save() {
    if (m_strPath.empty()) return false;  // never loaded: no file to write
    StdString kind = m_strInitDesktop;
    kind.Trim();
    const std::vector<std::pair<const char16_t*, StdString>> values = {
        {u"Width", Number(m_nWidth)},   {u"Height", Number(m_nHeight)},         {u"Left", Number(m_nLeft)},
        {u"Top", Number(m_nTop)},       {u"BerthState", Number(m_nBerthState)}, {u"InitDesktop", kind},
    };
    // Every key is tried; one the file cannot hold (a line break) fails
    // the save but keeps the others.
    bool allSet = true;
    const bool written = plat::UpdateProfile(m_strPath, [&](plat::ProfileDoc& doc) {
        for (const auto& kv : values) allSet = doc.SetString(kSection, kv.first, kv.second) && allSet;
        return true;
    });
    return written && allSet;
}
