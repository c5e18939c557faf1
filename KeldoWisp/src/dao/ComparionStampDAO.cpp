/*
 * Writes and reads one decimal stamp in two places, a file and a registry value, and gives both
 * back as text so that a caller can compare them. The two sides are independent: a missing path
 * switches off the file side alone, a missing sub-key or value name the registry side alone.
 */
#include "KeldoWisp/src/dao/ComparionStampDAO.h"

#include <fstream>

#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/RegeditUtils.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kStampSource[] = "dao/ComparionStampDAO";
}

std::string ComparionStampDAO::ReadRegStamp() const {
    if (m_subKey.IsEmpty() || m_valueName.IsEmpty()) return std::string();
    return SysText(RegeditUtils::GetRegValue(plat::RegRoot::kCurrentUser, m_subKey, m_valueName));
}

std::string ComparionStampDAO::ReadFileStamp() const {
    if (m_file.empty()) return std::string();
    std::ifstream in(m_file, std::ios::binary);
    std::string text, line;
    // A stamp is a few digits; anything longer is not one.
    while (in && text.size() < 4096 && std::getline(in, line)) {
        StrTrim(line);
        // Joined without a separator, so the lines "12" and "34" give "1234". The size is checked
        // before a line is read, not after.
        text += line;
    }
    return text;
}

void ComparionStampDAO::WriteRegStamp(int64_t stamp) const {
    if (m_subKey.IsEmpty() || m_valueName.IsEmpty()) return;
    RegeditUtils::SetRegValue(m_subKey, m_valueName, DecimalText(stamp));
}

void ComparionStampDAO::WriteFileStamp(int64_t stamp) const {
    if (m_file.empty()) return;
    if (!HFileEx::WriteTextFile(m_file, std::to_string(stamp)))
        Log::Write(Log::kInfo, kStampSource, __LINE__, "Write::open file:[%s] failed.", m_file.c_str());
}

void ComparionStampDAO::Clear() const {
    if (!m_subKey.IsEmpty() && !m_valueName.IsEmpty()) RegeditUtils::SetRegValue(m_subKey, m_valueName, StdString());
    if (!m_file.empty() && HFile::IsPathExist(m_file)) HFileEx::DeletePath(m_file);
}
