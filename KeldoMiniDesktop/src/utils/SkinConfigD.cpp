/*
 * Turns the skin folder named in userdata/skin_config into one picture path per window part and a
 * text colour. The constructor sets the config path, reads the folder and then reads skin.xml, in
 * that order, because each step uses what the one before it stored. A later skin change enters at
 * SetSkinFolder, which bypasses skin_config and does not write it. Loading overwrites only what
 * the new skin.xml supplies, so values of the previous skin stay where it is silent.
 */
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"

#include <tinyxml.h>

#include "KeldoMiniDesktop/src/utils/PathUtilsD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kSkinConfigDSource = "src/utils/SkinConfigD";

// One hexadecimal digit; any other character counts as 0.
unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

// A two-character group of the colour from pos; past the end it reads
// what is there.
unsigned ColourGroup(const std::string& digits, size_t pos) {
    // "1a" gives 1 * 16 + 10 = 26. A single digit left, such as "f", gives 15, and a pos at or
    // past the end gives 0.
    unsigned v = 0;
    for (size_t i = pos; i < pos + 2 && i < digits.size(); ++i) v = v * 16 + HexValue(digits[i]);
    return v;
}
}  // namespace

// The data root is read here, so ResourceD::InitAt has to come before the first call; until then
// that root is empty.
SkinConfigD* SkinConfigD::GetInstance() {
    return Singleton<SkinConfigD>::GetInstance(ResourceD::GetInstance()->GetDataRoot());
}

SkinConfigD::SkinConfigD(const std::string& installDir) : m_strInstallDir(HFile::AppendSlash(installDir)) {
    m_strConfigFile = m_strInstallDir + "userdata/skin_config";
    ReadSkinFolder();
    LoadSkinXml();
}

void SkinConfigD::ReadSkinFolder() {
    // Without the file the skin paths stay empty, and LoadSkinXml then returns at once.
    if (!HFile::IsFileExist(m_strConfigFile)) return;
    HFile file;
    if (!file.Open(m_strConfigFile, "rb")) return;
    StdString line;
    while (file.ReadLine(line)) {
        line.Trim();
        // The text left of "=" is not looked at. A line "skin = skins\blue" yields "skins/blue"
        // after trimming and slash conversion; lines without "=" are passed over.
        const int eq = line.Find(u'=');
        if (line.IsEmpty() || eq < 0) continue;
        // "\" of a folder written elsewhere is a separator; the rest stays
        // as written.
        m_strSkinDir = m_strInstallDir + HFile::ToSlashPath(SysText(TrimmedCopy(line.SubString(eq + 1))));
        m_strSkinXml = m_strSkinDir + "/skin.xml";
        break;
    }
    file.Close();
}

void SkinConfigD::SetSkinFolder(const std::string& relativeFolder) {
    m_strSkinDir = m_strInstallDir + HFile::ToSlashPath(relativeFolder);
    m_strSkinXml = m_strSkinDir + "/skin.xml";
    LoadSkinXml();
}

// Each early return leaves the colour and all paths as they were, so a skin that cannot be read
// changes nothing here.
void SkinConfigD::LoadSkinXml() {
    if (m_strSkinXml.empty() || !HFile::IsFileExist(m_strSkinXml)) return;
    Jquery jq;
    if (!jq.LoadFile(m_strSkinXml, false)) return;
    TiXmlElement* desktop = Jquery::FindFirst(jq.GetRootElement(), "Desktop");
    if (!desktop) return;
    // "#RRGGBB"; a colour too short to be one keeps the one before.
    const std::string color = Jquery::GetAttr(desktop, "color");
    if (color.size() >= 5) {
        // Drops the leading "#". For "#FF8000" the groups are 255, 128 and 0, so the value is 255
        // + 128 * 256 = 33023, or 0x000080FF, with red in the lowest byte.
        const std::string digits = color.substr(1);
        m_crText = ColourGroup(digits, 0) + ColourGroup(digits, 2) * 256 + ColourGroup(digits, 4) * 65536;
    }
    // Pairs each element name of skin.xml with the member that takes its path. A new skinnable
    // part needs a row here besides its member and getter.
    const struct {
        const char* key;
        std::string* path;
    } parts[] = {
        {"MiniDesktopBkg", &m_strBoxBkg},       {"tabBkgEnable", &m_strTabBkg},
        {"TitleBkg", &m_strTitleBkg},           {"TitleMain", &m_strTitleMain},
        {"addBkg", &m_strAddBkg},               {"addEditCatalogBkg", &m_strAddEditCatalogBkg},
        {"addShortcutBkg", &m_strAddShortcutBkg}, {"BtnClose", &m_strBtnClose},
        {"BtnMin", &m_strBtnMin},               {"BtnMax", &m_strBtnMax},
    };
    for (const auto& part : parts) {
        TiXmlElement* element = Jquery::FindFirst(desktop, part.key);
        if (!element) continue;
        const std::string name = Jquery::GetAttr(element, "name");
        // An empty name names the folder, no picture: the window's default.
        if (!name.empty() && HFile::ResolveUnder(m_strSkinDir, HFile::ToSlashPath(name)).empty()) {
            Log::Write(Log::kWarning, kSkinConfigDSource, __LINE__, "skin picture [%s] of [%s] leads out of [%s]",
                       name.c_str(), part.key, m_strSkinDir.c_str());
            continue;
        }
        *part.path = ResolveRelativePath(m_strSkinDir, name);
    }
}
