#include "TeamRoom/dao/DigitalRemindDao.h"

#include <tinyxml.h>

#include <cstdio>

#include "TeamRoom/utils/GlobalResource.h"
#include "TeamRoom/utils/TeamRoomLog.h"
#include "TeamRoom/utils/TextUtils.h"
#include "TeamRoom/utils/XmlUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/MsgRecord.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

DigitalRemindDao* DigitalRemindDao::GetInstance() {
    return Singleton<DigitalRemindDao>::GetInstance();
}

static Singleton<DigitalRemindDao>::ReleaseAtExit g_digitalRemindDaoRelease;

namespace {
const char kRemindFile[] = "digitalremind.xml";
const char kPreRemindFile[] = "teamroompreremind.xml";
const char kInitialText[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root> <readstamp date=\"\" /></root>";
const char16_t kNewsPage[] = u"/tmnews.cgi";

struct Counts {
    int bbs = 0, doc = 0, msg = 0;
    std::string updateTime;
    bool operator==(const Counts& o) const {
        return bbs == o.bbs && doc == o.doc && msg == o.msg && updateTime == o.updateTime;
    }
};

// The counts of a counts file: the first bbs (with its update time), topic
// and msg elements anywhere in it; missing ones count 0.
bool ReadCounts(const std::string& path, Counts& counts) {
    Jquery xml;
    if (!xml.LoadFile(path, true)) return false;
    auto first = [&](const char* tag) {
        std::vector<TiXmlElement*> found = xml.Find(tag);
        return found.empty() ? nullptr : found[0];
    };
    TiXmlElement* bbs = first("bbs");
    GetIntAttr(bbs, "count", counts.bbs);
    counts.updateTime = Jquery::GetAttr(bbs, "updatetime");
    GetIntAttr(first("topic"), "count", counts.doc);
    GetIntAttr(first("msg"), "count", counts.msg);
    return true;
}

// The text with its first "%d" made the count. The texts are the
// installation's: any other "%" sequence stays as it is written, so that no
// text can make the formatter read an argument that is not there.
StdString FormatCount(const StdString& format, int count) {
    std::u16string out = format.Str();
    const size_t at = out.find(u"%d");
    if (at != std::u16string::npos) out.replace(at, 2, SysToWide(std::to_string(count)).Str());
    return StdString(out);
}

void DeleteFiles(const std::string& a, const std::string& b) {
    HFileEx::DeletePath(a);
    HFileEx::DeletePath(b);
}
}  // namespace

bool DigitalRemindDao::CheckFile(const std::string& path) {
    Jquery check;
    if (!check.LoadOrCreate(path, kInitialText, true)) {
        TRLOG(Log::kInfo, "Load Failed:%s", path.c_str());
        return false;
    }
    if (!check.Find("readstamp").empty()) return true;
    TRLOG(Log::kInfo, "cannot find any date node,recreate file [%s]", path.c_str());
    // Replaced in one step: a kill here leaves the old file or the new one.
    if (!Jquery::CreateFile(kInitialText, path)) {
        TRLOG(Log::kWarning, "Load file failed! [%s]", path.c_str());
        return false;
    }
    return true;
}

bool DigitalRemindDao::Init() {
    const std::string dir = Resource()->GetUserDataDir();
    if (dir.empty()) return false;
    if (!HFile::IsDirExist(dir)) HFile::CreateDirs(dir);
    const std::string path = dir + kRemindFile;
    // The file made again goes on being used now: the reminders are not off
    // until the next start.
    if (!CheckFile(path)) return false;
    {
        HAutoLock g(m_lock);
        if (!m_doc.LoadOrCreate(path, kInitialText, true)) {
            TRLOG(Log::kWarning, "Load file failed! [%s]", path.c_str());
            return false;
        }
    }
    std::string stamp = GetReadStamp();
    int64_t value = 0;
    if (!ParseStamp(stamp, value) || value <= 0) stamp = FirstReadStamp();
    SetReadStamp(stamp);
    return true;
}

std::string DigitalRemindDao::FirstReadStamp() {
    const std::string xml = Resource()->NewTempXmlPath(), json = xml + ".json";
    std::string stamp;
    if (Resource()->RunIndexProcessor(Resource()->GetBbsNewsUrl(StdString()), json, xml)) {
        int64_t newest = 0;
        // A time that is no stamp does not reach the subtraction.
        if (ParseStamp(GetUpdateTime(xml), newest) && newest >= kFirstStampLeadMs)
            stamp = std::to_string(newest - kFirstStampLeadMs);
    }
    DeleteFiles(xml, json);
    return stamp;
}

bool DigitalRemindDao::SetReadStamp(const std::string& stamp) {
    int64_t value = 0;
    if (!stamp.empty() && !ParseStamp(stamp, value)) {
        TRLOG(Log::kWarning, "read stamp [%s] is no time stamp, not stored", stamp.c_str());
        return false;
    }
    HAutoLock g(m_lock);
    std::vector<TiXmlElement*> found = m_doc.Find("readstamp");
    if (found.empty()) {
        TRLOG(Log::kInfo, "cannot find any date node");
        return false;
    }
    found[0]->SetAttribute("date", stamp);
    m_doc.Save();
    return true;
}

std::string DigitalRemindDao::GetReadStamp() {
    HAutoLock g(m_lock);
    std::vector<TiXmlElement*> found = m_doc.Find("readstamp");
    std::string stamp = found.empty() ? std::string() : Jquery::GetAttr(found[0], "date");
    int64_t value = 0;
    // It goes into the service's addresses: only digits pass.
    return ParseStamp(stamp, value) ? stamp : std::string();
}

std::string DigitalRemindDao::GetUpdateTime(const std::string& path) {
    Jquery xml;
    if (!xml.LoadFile(path, true)) return std::string();
    return Jquery::GetAttr(RootNamedRoot(xml), "updatetime");
}

void DigitalRemindDao::Refresh() {
    const std::string stamp = GetReadStamp();
    const std::string dir = Resource()->GetUserDataDir();
    if (stamp.empty() || dir.empty()) return;
    const StdString wideStamp = SysToWide(stamp);

    // The forum count, the file the other counts join.
    StdString url = Resource()->GetText(u"teamroom.news.tlconnet.bbscount");
    url.ReplaceAll(u"{0}", wideStamp);
    const std::string counts = Resource()->NewTempXmlPath(), json = counts + ".json";
    const bool converted = Resource()->RunIndexProcessor(SysText(url), json, counts);
    HFileEx::DeletePath(json);
    if (!converted) {
        HFileEx::DeletePath(counts);
        return;
    }

    // Documents and letters.
    url = Resource()->GetText(u"teamroom.news.xml.digremind.url");
    url.ReplaceAll(u"{0}", wideStamp);
    url.ReplaceAll(u"{1}", u"bbs,topic,msg");
    const std::string others = Resource()->NewTempXmlPath();
    Resource()->DownloadPaged(SysText(url), others);
    if (HFile::IsFileExist(others)) {
        Jquery received, joined;
        if (received.LoadFile(others, true) && joined.LoadFile(counts, true)) {
            TiXmlElement* root = RootNamedRoot(joined);
            if (!root) root = joined.GetRootElement();
            for (const char* tag : {"topic", "msg"}) {
                std::vector<TiXmlElement*> found = received.Find(tag);
                if (!found.empty()) Jquery::AppendChild(root, found[0]);
            }
            joined.Save();
        }
        HFileEx::DeletePath(others);
    }

    Counts now;
    ReadCounts(counts, now);
    SendUnreadTotal(static_cast<int64_t>(now.bbs) + now.doc + now.msg);
    const std::string last = dir + kPreRemindFile;
    Counts before;
    const bool same = HFile::IsFileExist(last) && ReadCounts(last, before) && before == now;
    if (!same && (now.bbs || now.doc || now.msg)) SendReminder(now.bbs, now.doc, now.msg);
    // One step: a kill leaves the last counts or the new ones, so the same
    // reminder is never sent twice for want of a file.
    if (std::rename(counts.c_str(), last.c_str()) != 0) {
        TRLOG(Log::kError, " rename fail!Old:[%s]=>New [%s]", counts.c_str(), last.c_str());
        HFileEx::DeletePath(counts);
    }
}

void DigitalRemindDao::SendUnreadTotal(int64_t total) {
    if (total < 0) return;
    MsgRecord record;
    record.SetType(kMessageType);
    record.SetTotalNumber(total);
    record.SetOpenTips(false);
    record.SetSendToDesktop(true);
    record.SendToWindow(Resource()->GetWindow());
}

void DigitalRemindDao::SendReminder(int bbs, int doc, int msg) {
    TeamRoomGlobalResource* resource = Resource();
    const StdString description = resource->GetText(u"teamroom.message.remind.desc");
    MsgRecord record;
    record.SetType(kMessageType);
    record.SetDescription(description);
    record.SetButtonText(resource->GetText(u"teamroom.message.remind.btntext"));
    record.SetOpenTips(true);
    record.SetSendToDesktop(false);
    MsgRecordLabel label;
    label.SetTitle(description);
    label.SetUrl(kNewsPage);
    const struct {
        int count;
        const char16_t* key;
    } lines[] = {{bbs, u"teamroom.message.remind.bbs"},
                 {doc, u"teamroom.message.remind.doc"},
                 {msg, u"teamroom.message.remind.msg"}};
    for (const auto& line : lines)
        if (line.count != 0) label.AddMsg(FormatCount(resource->GetText(line.key), line.count));
    record.AddLabel(label);
    record.SendToWindow(resource->GetWindow());
}
