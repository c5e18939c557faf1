/*
 * Holds the data of one download task, works out its speed and remaining time, and carries it to
 * and from the XML task list. Values arrive by key through SetAttribute; a new downloaded size
 * goes on to SetDownloadSize, which keeps two timed samples and has UpdateSpeedTexts derive the
 * speed from the older one. ReadXml and WriteXml handle a task and the member tasks under it,
 * which are objects of the same class. ReadXml sets the sizes directly, so loading a file takes no
 * speed sample.
 */
#include "KeldoWisp/src/dto/DownloadTaskDTO.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

// The last sample must be older than this before a new one is taken. After the first change of
// samples the speed covers more than 3 seconds, which evens out bursts.
constexpr uint64_t kSampleGapMs = 3000;

const char* Flag(bool on) {
    return on ? "true" : "false";
}

std::string Signed(int64_t v) {
    char text[32];
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    return text;
}

// A decimal number of the whole text; false (value untouched) otherwise.
bool ReadSigned(const char* text, int64_t* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would make a good
    // number fail. The test of *end refuses trailing text such as "12x".
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

bool ReadUnsigned(const char* text, uint64_t* out) {
    // strtoull accepts a minus sign and wraps "-1" to a huge number, so a leading one is refused
    // first.
    if (!text || !*text || *text == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

std::string AttrText(const TiXmlElement* e, const char* name) {
    // Attribute gives null for an absent name, and a std::string must not be built from null.
    const char* v = e->Attribute(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

// Lenient, unlike ReadSigned: "12x" gives 12, text without a number gives 0, and a number out of
// range gives the nearest limit.
int64_t DecimalOf(const std::string& text) {
    return static_cast<int64_t>(strtoll(text.c_str(), nullptr, 10));
}

DownloadTaskDTO::DownloadTaskDTO() {
    // Equal marks mean no running time yet, so WriteAttributes has nothing to add.
    startMark = lastMark = wisp::GetTickCount();
}

StdString DownloadTaskDTO::GetApplyDecText() const {
    return SysToWide(m_applydec);
}

std::string DownloadTaskDTO::IdText() const {
    return Signed(id);
}

// Returns false for an unknown key and changes nothing then. "filename" and "title" set the same
// field, and flags are true only for the exact text "true".
bool DownloadTaskDTO::SetAttribute(const std::string& key, const std::string& value) {
    if (key == "id")
        id = DecimalOf(value);
    else if (key == "url")
        m_url = value;
    else if (key == "filename" || key == "title")
        m_filename = value;
    else if (key == "path")
        m_path = value;
    else if (key == "state")
        state = atoi(value.c_str());
    else if (key == "filesize")
        filesize = strtoull(value.c_str(), nullptr, 10);
    else if (key == "downloadsize")
        SetDownloadSize(strtoull(value.c_str(), nullptr, 10));
    else if (key == "errormsg")
        m_errormsg = value;
    else if (key == "applydec")
        m_applydec = value;
    else if (key == "error")
        error = atoi(value.c_str());
    else if (key == "category")
        category = value;
    else if (key == "firstdownloadtime")
        m_firstdownloadtime = value;
    else if (key == "frompage")
        m_frompage = value;
    else if (key == "isneedconf")
        isneedconf = value == "true";
    else if (key == "keldo_cookie")
        m_cookie = value;
    else if (key == "browseurl")
        m_browseurl = value;
    else if (key == "displayicon")
        m_displayicon = value;
    else if (key == "addtohs")
        addtohs = value == "true";
    else if (key == "kpg_path_in_zip")
        m_kpgPathInZip = value;
    else if (key == "delafterunzipkpg")
        delafterunzipkpg = value == "true";
    else if (key == "libloadstate")
        m_libloadstate = value;
    else if (key == "finishdownloadtime")
        m_finishdownloadtime = value;
    else if (key == "zipfilelistid")
        m_zipfilelistid = value;
    else
        return false;
    return true;
}

void DownloadTaskDTO::SetDownloadSize(uint64_t bytes) {
    downloadsize = bytes;
    // A restart from zero must not be compared with sizes of the earlier run, which would give a
    // negative difference.
    if (bytes == 0) m_prevSampleSize = m_lastSampleSize = 0;
    const uint64_t now = wisp::GetTickCount();
    m_lastUpdateTime = now;
    if (m_prevSampleTime == 0) {
        m_prevSampleSize = m_lastSampleSize = downloadsize;
        m_prevSampleTime = m_lastSampleTime = now;
    } else if (now - m_lastSampleTime > kSampleGapMs) {
        // The last sample becomes the base and the present one takes its place. With reports at
        // 1000, 4500 and 8000 ms, the base is at 1000 for the second and at 4500 for the third, so
        // the third speed covers 3500 ms.
        m_prevSampleSize = m_lastSampleSize;
        m_lastSampleSize = downloadsize;
        m_prevSampleTime = m_lastSampleTime;
        m_lastSampleTime = now;
    }
    UpdateSpeedTexts();
}

void DownloadTaskDTO::UpdateSpeedTexts() {
    speed = 0.0f;
    m_speedText.clear();
    m_remainingTime = u"--:--:--";
    if (filesize == downloadsize) {
        m_speedText = "0B/S";
        m_remainingTime = u"00:00:00";
        return;
    }
    const uint64_t dt = m_lastUpdateTime - m_prevSampleTime;
    // Signed, so that a size below the base sample comes out negative and shows as 0B/S, not as a
    // huge speed.
    const int64_t ds = static_cast<int64_t>(downloadsize - m_prevSampleSize);
    if (dt == 0 || ds <= 0) {
        m_speedText = "0B/S";
        return;
    }
    speed = static_cast<float>(static_cast<double>(ds) * 1000.0 / static_cast<double>(dt));
    const uint64_t whole = static_cast<uint64_t>(speed);
    // Keeps the unsigned subtraction from wrapping and the division from a zero divisor. 6000000
    // bytes left at 1000000 per second give 6, shown as 00:00:06; less than a second left counts
    // as 1.
    if (filesize > downloadsize && whole != 0) {
        const uint64_t seconds = std::max<uint64_t>(1, (filesize - downloadsize) / whole);
        m_remainingTime = FormatRemainingTime(seconds);
    }
    m_speedText = FormatFileSize(whole) + "/S";
}

// With the base time back at 0, the next SetDownloadSize starts new samples, so time before it
// does not count in the speed. The speed and its texts stay as they are until then.
void DownloadTaskDTO::ClearSpeedSamples() {
    m_prevSampleSize = m_lastSampleSize = m_lastUpdateTime = m_prevSampleTime = m_lastSampleTime = 0;
}

StdString DownloadTaskDTO::FormatRemainingTime(uint64_t seconds) {
    if (seconds == 0) return u"--:--:--";
    // 3725 seconds give 01:02:05 and 86399 give 23:59:59. From 86400 on a fixed text is used, so
    // the hours fit in two digits.
    if (seconds / 3600 >= 24) return GlobalResource::GetInstance()->GetText(u"keldowisp.task.leaving.downloadtime.over");
    StdString text;
    text.Format(u"%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
    return text;
}

StdString DownloadTaskDTO::GetDisplayErrorText() const {
    const StdString text = SysToWide(m_errormsg);
    GlobalResource* global = GlobalResource::GetInstance();
    const std::string domain = global->GetTextNarrow(u"keldowisp.maker.web.domain");
    // An empty domain is ruled out first because find would match it in every URL. The stored
    // message is replaced only if the URL contains the domain, no user name is set and the text
    // equals the server data error.
    if (!domain.empty() && m_url.find(domain) != std::string::npos && global->GetSupportUserName().empty() &&
        text.EqualsIgnoreCase(global->GetText(u"keldowisp.tip.servererrordata")))
        return global->GetText(u"keldowisp.tip.errorname");
    return text;
}

// ---- the task list file ----

void DownloadTaskDTO::WriteAttributes(TiXmlElement* e, bool foldTime, bool withListId) {
    // Writing with foldTime changes the object: marks at 5000 and 8000 add 3000 ms to
    // downloadingtimes.
    if (foldTime && lastMark != startMark) downloadingtimes += lastMark - startMark;
    e->SetAttribute("id", Signed(id));
    e->SetAttribute("url", m_url);
    e->SetAttribute("filename", m_filename);
    e->SetAttribute("path", m_path);
    e->SetAttribute("state", std::to_string(state));
    e->SetAttribute("error", std::to_string(error));
    e->SetAttribute("filesize", UInt64ToString(filesize));
    e->SetAttribute("downloadsize", UInt64ToString(downloadsize));
    e->SetAttribute("category", category);
    e->SetAttribute("errormsg", m_errormsg);
    e->SetAttribute("applydec", m_applydec);
    e->SetAttribute("firstdownloadtime", m_firstdownloadtime);
    e->SetAttribute("finishdownloadtime", m_finishdownloadtime);
    e->SetAttribute("downloadingtimes", UInt64ToString(downloadingtimes));
    e->SetAttribute("frompage", m_frompage);
    e->SetAttribute("browseurl", m_browseurl);
    e->SetAttribute("displayicon", m_displayicon);
    e->SetAttribute("addtohs", Flag(addtohs));
    e->SetAttribute("kpg_path_in_zip", m_kpgPathInZip);
    e->SetAttribute("delafterunzipkpg", Flag(delafterunzipkpg));
    e->SetAttribute("libloadstate", m_libloadstate);
    if (withListId) e->SetAttribute("zipfilelistid", m_zipfilelistid);
    e->SetAttribute("addtasktime", Signed(addtasktime));
}

void DownloadTaskDTO::WriteXml(TiXmlElement* element, bool foldTime) {
    if (!element) return;
    WriteAttributes(element, foldTime, true);
    for (const auto& member : m_members) {
        TiXmlElement item("item");
        member->WriteMemberXml(&item, foldTime);
        // InsertEndChild adds a copy, so the item must be filled before this call and may then go
        // out of scope. WriteMemberXml writes attributes only, so members of a member are not
        // saved.
        element->InsertEndChild(item);
    }
}

void DownloadTaskDTO::WriteMemberXml(TiXmlElement* element, bool foldTime) {
    if (element) WriteAttributes(element, foldTime, false);
}

void DownloadTaskDTO::ReadXml(const TiXmlElement* e) {
    if (!e) return;
    m_url = AttrText(e, "url");
    m_filename = AttrText(e, "filename");
    m_path = AttrText(e, "path");
    state = atoi(AttrText(e, "state").c_str());
    category = AttrText(e, "category");
    m_errormsg = AttrText(e, "errormsg");
    m_applydec = AttrText(e, "applydec");
    m_firstdownloadtime = AttrText(e, "firstdownloadtime");
    m_finishdownloadtime = AttrText(e, "finishdownloadtime");
    m_frompage = AttrText(e, "frompage");
    m_browseurl = AttrText(e, "browseurl");
    m_displayicon = AttrText(e, "displayicon");
    m_kpgPathInZip = AttrText(e, "kpg_path_in_zip");
    m_libloadstate = AttrText(e, "libloadstate");
    m_zipfilelistid = AttrText(e, "zipfilelistid");
    addtohs = AttrText(e, "addtohs") == "true";
    delafterunzipkpg = AttrText(e, "delafterunzipkpg") == "true";
    // These numbers keep their earlier value when the attribute is absent or malformed, while the
    // texts above become empty.
    ReadSigned(e->Attribute("id"), &id);
    ReadSigned(e->Attribute("addtasktime"), &addtasktime);
    ReadUnsigned(e->Attribute("filesize"), &filesize);
    ReadUnsigned(e->Attribute("downloadsize"), &downloadsize);
    ReadUnsigned(e->Attribute("downloadingtimes"), &downloadingtimes);
    int64_t code = 0;
    if (ReadSigned(e->Attribute("error"), &code)) error = static_cast<int32_t>(code);
    if (state == kTaskFinished && category == kCategoryDownloading) category = kCategoryFinished;
    m_members.clear();
    std::set<int64_t> seen;
    for (const TiXmlElement* item = e->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        auto member = std::make_shared<DownloadTaskDTO>();
        member->ReadXml(item);
        // The first item with an id wins and later ones with the same id are dropped, as
        // FindMember tells members apart by id alone.
        if (!seen.insert(member->id).second) continue;
        m_members.push_back(member);
    }
}

// ---- member tasks ----

std::vector<DownloadTaskDTO> DownloadTaskDTO::GetMemberTasks() const {
    std::vector<DownloadTaskDTO> copies;
    for (const auto& m : m_members) copies.push_back(*m);
    return copies;
}

bool DownloadTaskDTO::GetMemberById(int64_t memberId, DownloadTaskDTO* out) const {
    DownloadTaskDTO* member = FindMember(memberId);
    if (!member) return false;
    if (out) *out = *member;
    return true;
}

// The pointer leads to an object held by m_members: the caller must not delete it, nor keep it
// past ReadXml or DeleteMembers. Null when no member has the id.
DownloadTaskDTO* DownloadTaskDTO::FindMember(int64_t memberId) const {
    for (const auto& m : m_members)
        if (m->id == memberId) return m.get();
    return nullptr;
}

// Only m_kpgPathInZip of the record is compared, and the first member that has the same one gives
// the id.
bool DownloadTaskDTO::FindMemberByKpgPath(const DownloadTaskDTO& record, int64_t* memberId) const {
    for (const auto& m : m_members) {
        if (m->m_kpgPathInZip != record.m_kpgPathInZip) continue;
        if (memberId) *memberId = m->id;
        return true;
    }
    return false;
}

bool DownloadTaskDTO::HasMemberWithKpgPath(const std::string& kpgPath) const {
    for (const auto& m : m_members)
        if (m->m_kpgPathInZip == kpgPath) return true;
    return false;
}

// Takes over the object; null is ignored. Ids are not compared here, unlike in ReadXml, so keeping
// them distinct is up to the caller.
void DownloadTaskDTO::AddMember(std::unique_ptr<DownloadTaskDTO> member) {
    if (member) m_members.push_back(std::shared_ptr<DownloadTaskDTO>(member.release()));
}

void DownloadTaskDTO::DeleteMembers() {
    m_members.clear();
}
