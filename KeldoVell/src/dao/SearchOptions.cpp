/*
 * Keeps four texts of one profile section in memory and hands out copies of them under a single
 * lock. Load replaces the path, the missing flag and the four texts together, and the setters
 * change memory only. Save writes to the path that Load remembered, so a Load has to come first.
 */
#include "KeldoVell/src/dao/SearchOptions.h"

#include <utility>
#include <vector>

#include "platform/ProfileIni.h"
#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

namespace {
const char16_t* const kSection = u"Search";

// A key's value as the Windows reader gives it into a buffer of 260
// characters (a pair of surrogates is not cut apart), trimmed.
StdString ReadValue(const plat::ProfileDoc& doc, const char16_t* key) {
    StdString value = doc.GetString(kSection, key, StdString());
    // Blanks count towards the limit because the trim comes after the cut. A value of 300 units
    // keeps units 0 to 258; if unit 258 is the first half of a surrogate pair, the cut moves back
    // to 258 units so that no lone half remains.
    if (value.Length() > SearchOptions::kMaxValueLength) {
        int cut = SearchOptions::kMaxValueLength;
        const char16_t last = value.GetAt(cut - 1);
        if (last >= 0xD800 && last <= 0xDBFF) --cut;
        value = value.SubString(0, cut);
    }
    value.Trim();
    return value;
}
}  // namespace

SearchOptions* SearchOptions::GetInstance() {
    return Singleton<SearchOptions>::GetInstance();
}

void SearchOptions::Load(const StdString& path) {
    // The file is read before the lock is taken, so getters on other threads do not wait for the
    // disk.
    const std::string file = SysText(path);
    const bool missing = !HFile::IsFileExist(file);
    const plat::ProfileDoc doc = plat::ReadProfile(file);
    std::lock_guard<std::mutex> g(m_lock);
    m_strPath = path;
    m_bFileMissing = missing;
    m_strHotkey = ReadValue(doc, u"Hotkey");
    m_strSearchSupport = ReadValue(doc, u"Search_Support");
    m_strSearchSupportE = ReadValue(doc, u"Search_SupportE");
    m_strSearchLocal = ReadValue(doc, u"Search_Local");
}

bool SearchOptions::Save() {
    // The lock is held until the write is done, so a setter on another thread cannot change a
    // value between the four. The trim changes the member itself: GetSearchSupport returns the
    // trimmed text afterwards, even when the write fails.
    std::lock_guard<std::mutex> g(m_lock);
    m_strSearchSupport.Trim();
    const std::string file = SysText(m_strPath);
    if (file.empty()) return false;
    HFile::CreateDirs(HFile::GetDirPart(file));
    return plat::WriteProfileStrings(file, kSection,
                                     {{u"Hotkey", m_strHotkey},
                                      {u"Search_Support", m_strSearchSupport},
                                      {u"Search_SupportE", m_strSearchSupportE},
                                      {u"Search_Local", m_strSearchLocal}});
}

StdString SearchOptions::GetHotkey() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strHotkey;
}

void SearchOptions::SetHotkey(const StdString& value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strHotkey = value;
}

StdString SearchOptions::GetSearchSupport() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strSearchSupport;
}

void SearchOptions::SetSearchSupport(const StdString& value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strSearchSupport = value;
}

StdString SearchOptions::GetSearchSupportE() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strSearchSupportE;
}

void SearchOptions::SetSearchSupportE(const StdString& value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strSearchSupportE = value;
}

StdString SearchOptions::GetSearchLocal() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strSearchLocal;
}

void SearchOptions::SetSearchLocal(const StdString& value) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strSearchLocal = value;
}

// Tells what the last Load found; Save does not touch the flag.
bool SearchOptions::IsFileMissing() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bFileMissing;
}
