/*
 * Reads and writes the window's place, size and display settings as one ini section. Load comes
 * first: it stores the path Save needs and replaces every state field, either from the file or
 * with a fallback. Save then writes whatever the public fields hold at that moment.
 */
#include "KeldoMiniDesktop/src/utils/WindowState.h"

#include <utility>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/ProfileIni.h"
#include "utils/Singleton.h"

namespace {

const StdString kSection = u"Desktop";
// The readers of the texts took at most this many characters.
constexpr int kTextLimit = 259;

// A text of 300 characters loses the 41 from index 259 on; one of 259 or fewer is returned whole.
StdString Limited(StdString text) {
    if (text.Length() > kTextLimit) text.Erase(kTextLimit, text.Length() - kTextLimit);
    return text;
}

StdString Number(int value) {
    StdString text;
    text.Format(u"%d", value);
    return text;
}

}  // namespace

WindowState* WindowState::GetInstance() {
    return Singleton<WindowState>::GetInstance();
}

// A missing key gives the fallback written here, not the member's initial value: Current_Page
// becomes 0 instead of 1, and IconShowMode becomes empty instead of "small".
bool WindowState::Load(const std::string& path) {
    m_strFilePath = path;
    m_nFileMissing = plat::IsFile(path) ? 0 : 1;
    const plat::ProfileDoc doc = plat::ReadProfile(path);
    m_nLeft = doc.GetInt(kSection, u"Left", -1);
    m_nTop = doc.GetInt(kSection, u"Top", -1);
    m_nWidth = doc.GetInt(kSection, u"Width", -1);
    m_nHeight = doc.GetInt(kSection, u"Height", -1);
    m_nBerthState = doc.GetInt(kSection, u"BerthState", 0);
    m_nCurrentPage = doc.GetInt(kSection, u"Current_Page", 0);
    m_strInitDesktop = Limited(doc.GetString(kSection, u"InitDesktop", u""));
    m_nCurrentTab = doc.GetInt(kSection, u"Current_Tab", 1);
    m_strIconShowMode = Limited(doc.GetString(kSection, u"IconShowMode", u""));
    // -1 doubles as "not there", so a window stored with Left at -1 also makes this false. The
    // other fields are filled in either case.
    return m_nLeft != -1 && m_nTop != -1 && m_nWidth != -1 && m_nHeight != -1;
}

bool WindowState::Save() {
    // The path is empty until Load has run with one, so an earlier Save writes nothing.
    if (m_strFilePath.empty()) return false;
    const std::vector<std::pair<StdString, StdString>> keys = {
        {u"Width", Number(m_nWidth)},
        {u"Height", Number(m_nHeight)},
        {u"Left", Number(m_nLeft)},
        {u"Top", Number(m_nTop)},
        {u"BerthState", Number(m_nBerthState)},
        {u"InitDesktop", m_strInitDesktop},
        {u"Current_Page", Number(m_nCurrentPage)},
        {u"Current_Tab", Number(m_nCurrentTab)},
        {u"IconShowMode", m_strIconShowMode},
    };
    return plat::WriteProfileStrings(m_strFilePath, kSection, keys);
}
