// The record of one download task: what the engine reports of it (state,
// error, sizes, final address, folder and file name), what KeldoWisp adds
// (category, times, origin, the package hand-over, retry bookkeeping,
// speed samples and display texts) and, for a package archive, its member
// tasks. Texts are narrow system text (UTF-8).
//
// A copy shares the member records of its source (they belong to the
// record the store keeps, and live as long as any copy refers to them).
// The store's lock guards the records it keeps (DownloadTaskDao.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class TiXmlElement;

// Task states and categories.
enum DownloadTaskState : int32_t {
    kTaskWaiting = 0,
    kTaskDownloading = 1,
    kTaskPaused = 2,
    kTaskFinished = 4,
    kTaskFailed = 5,
};
// The completion check's own errors: the finished file does not open, or
// it is one part of a split archive.
constexpr int32_t kErrorFileNotOpened = 208;
constexpr int32_t kErrorSplitArchive = 209;
// The errors whose failed look offers the page that grants the download.
constexpr int32_t kErrorNeedsApplication = 36;
constexpr int32_t kErrorNeedsApplicationPage = 10004;
// The failure of a task that needs a login to go on.
constexpr int32_t kErrorNeedsLogin = 14;

inline constexpr const char* kCategoryDownloading = "dl_default";
inline constexpr const char* kCategoryFinished = "dl_done";
inline constexpr const char* kCategoryDustbin = "dustbin";

// A decimal text as a 64-bit number, as ids and times travel (leading
// blanks and a sign taken, reading stops at the first other character;
// values past the range end at its edge).
int64_t DecimalOf(const std::string& text);

class DownloadTaskDTO {
public:
    // The defaults; both marks at the current tick count.
    DownloadTaskDTO();

    // ---- fields ----
    int64_t id = 0;
    int32_t state = kTaskWaiting;
    int32_t error = 0;
    uint64_t filesize = 0;
    uint64_t downloadsize = 0;
    std::string category = kCategoryDownloading;
    int64_t addtasktime = 0;
    uint64_t downloadingtimes = 0;
    uint64_t startMark = 0;
    uint64_t lastMark = 0;
    bool isneedconf = true;
    bool addtohs = false;
    bool delafterunzipkpg = false;
    // Retry rule (DownloadTaskDao's refresh cycle).
    uint64_t failureTime = 0;
    int retryCount = 0;
    bool retryPending = false;
    bool restartSeen = false;
    bool downloadingAgain = false;
    float speed = 0.0f;

    // ---- plain accessors ----
    const std::string& GetUrl() const { return m_url; }
    void SetUrl(const std::string& v) { m_url = v; }
    const std::string& GetFileName() const { return m_filename; }
    void SetFileName(const std::string& v) { m_filename = v; }
    const std::string& GetProposedName() const { return m_proposedName; }
    void SetProposedName(const std::string& v) { m_proposedName = v; }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& v) { m_path = v; }
    const std::string& GetCategory() const { return category; }
    void SetCategory(const std::string& v) { category = v; }
    const std::string& GetCookie() const { return m_cookie; }
    void SetCookie(const std::string& v) { m_cookie = v; }
    const std::string& GetFirstDownloadTime() const { return m_firstdownloadtime; }
    void SetFirstDownloadTime(const std::string& v) { m_firstdownloadtime = v; }
    const std::string& GetFinishDownloadTime() const { return m_finishdownloadtime; }
    const std::string& GetFromPage() const { return m_frompage; }
    void SetFromPage(const std::string& v) { m_frompage = v; }
    const std::string& GetBrowseUrl() const { return m_browseurl; }
    void SetBrowseUrl(const std::string& v) { m_browseurl = v; }
    const std::string& GetDisplayIcon() const { return m_displayicon; }
    void SetDisplayIcon(const std::string& v) { m_displayicon = v; }
    const std::string& GetKpgPathInZip() const { return m_kpgPathInZip; }
    void SetKpgPathInZip(const std::string& v) { m_kpgPathInZip = v; }
    const std::string& GetLibLoadState() const { return m_libloadstate; }
    const std::string& GetZipFileListId() const { return m_zipfilelistid; }
    const std::string& GetErrorMsg() const { return m_errormsg; }
    void SetErrorMsg(const std::string& v) { m_errormsg = v; }
    const std::string& GetApplyDec() const { return m_applydec; }
    void SetApplyDec(const std::string& v) { m_applydec = v; }
    StdString GetApplyDecText() const;
    const StdString& GetRemainingTimeText() const { return m_remainingTime; }
    const std::string& GetSpeedText() const { return m_speedText; }
    std::string IdText() const;

    // The field a key names, from text (keys compared exactly); false for
    // a key of no field.
    bool SetAttribute(const std::string& key, const std::string& value);
    // downloadsize, a speed sample at most every 3 s, the display texts.
    void SetDownloadSize(uint64_t bytes);
    void UpdateSpeedTexts();
    void ClearSpeedSamples();
    // "--:--:--" for 0, the over-a-day text from 24 hours on, else
    // "%02d:%02d:%02d".
    static StdString FormatRemainingTime(uint64_t seconds);
    // The error text; the login hint for a server's refusal of a download
    // of the maker's site while nobody is logged in.
    StdString GetDisplayErrorText() const;

    // ---- the task list file ----
    // A "task" element (with its members as "item" elements) or an "item"
    // element; foldTime adds the time between the marks to downloadingtimes.
    void WriteXml(TiXmlElement* element, bool foldTime);
    void WriteMemberXml(TiXmlElement* element, bool foldTime);
    void ReadXml(const TiXmlElement* element);

    // ---- member tasks ----
    std::vector<DownloadTaskDTO> GetMemberTasks() const;
    bool GetMemberById(int64_t memberId, DownloadTaskDTO* out) const;
    // The id of the member with the record's kpg_path_in_zip.
    bool FindMemberByKpgPath(const DownloadTaskDTO& record, int64_t* memberId) const;
    // The member record itself (the store's), null when none has the id.
    DownloadTaskDTO* FindMember(int64_t memberId) const;
    bool HasMemberWithKpgPath(const std::string& kpgPath) const;
    void AddMember(std::unique_ptr<DownloadTaskDTO> member);
    void DeleteMembers();
    size_t MemberCount() const { return m_members.size(); }

    // ---- list item markup (DownloadTaskDTOHtml.cpp) ----
    // The downloading list's item; a finished record shows (and becomes)
    // downloading. Empty for a state without an item.
    StdString BuildItemHtml();
    // The finished list's item followed by its member block.
    StdString BuildFinishedItemHtml();
    StdString BuildDustbinItemHtml();
    StdString BuildMemberItemHtml();

private:
    void WriteAttributes(TiXmlElement* element, bool foldTime, bool withListId);
    // The file name for the markup: the proposed name when none is set.
    std::string ItemName();
    // The attributes every item carries (downloadid ... tasktype), and the
    // title, size and page panels of the finished and dustbin items.
    StdString ItemAttributes(const std::string& name) const;
    StdString TitleAndSizePanel(const std::string& name) const;

    std::string m_url;
    std::string m_filename;
    std::string m_proposedName;
    std::string m_errormsg;
    std::string m_applydec;
    std::string m_path;
    std::string m_cookie;
    std::string m_firstdownloadtime;
    std::string m_finishdownloadtime;
    std::string m_frompage;
    std::string m_browseurl;
    std::string m_displayicon;
    std::string m_kpgPathInZip;
    std::string m_libloadstate;
    std::string m_zipfilelistid;
    StdString m_remainingTime = u"--:--:--";
    std::string m_speedText = "0B/S";
    // Speed samples: sizes and tick counts.
    uint64_t m_prevSampleSize = 0;
    uint64_t m_lastSampleSize = 0;
    uint64_t m_lastUpdateTime = 0;
    uint64_t m_prevSampleTime = 0;
    uint64_t m_lastSampleTime = 0;
    std::vector<std::shared_ptr<DownloadTaskDTO>> m_members;
};
