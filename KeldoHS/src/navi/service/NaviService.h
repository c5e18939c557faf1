// Turns topic requests into something the server can open: completes the
// parameters of a browse request, finds the package that holds a topic's
// file among a library, its patches and its base, finds a library's home
// topic, builds the topic URLs, and hands out the navigation segments of a
// library and of a virtual folder. Holds no state; one instance.
//
// Result codes: 0 resolved; -1 no record, no library id or library not
// installed; 101 topic file in a package but not in the navigation; 102
// topic in no package and not in the navigation, or no home topic; 103
// topic path empty or without "resources/".
#pragma once

#include <string>

#include "navi/dto/TopicBrowseDTO.h"
#include "utils/Singleton.h"
#include "utils/core/StdString.h"

class NaviService {
public:
    static NaviService* GetInstance();

    // Sets the topic URL: "pages/lib/v/tocLib/tocV/<path>?ft=99&fe=..&id=..".
    void BuildTopicUrl(TopicBrowseDTO& dto);
    TopicBrowseDTO ParseTopicUrl(const std::string& url);
    // The entry path in lower case when the library's package holds it.
    std::string CheckPackageEntry(const StdString& libId, const StdString& libVersion, const std::string& entry);
    // The library's type ("0" base, "1" patch, "2" extension), for a patch
    // its base's.
    bool IsLibTypeOf(const StdString& libId, const StdString& libVersion, const StdString& type);
    // The entry as found (lower case) or empty; with update the TOC library
    // becomes the library whose package holds it.
    std::string FindTopicEntry(TopicBrowseDTO& dto, const std::string& entry, bool update);
    // While one is alive on a thread, FindTopicEntry answers a question it
    // was asked before in the scope from that answer: the steps of one topic
    // request ask the same several times. For serving paths that only read.
    class EntryScope {
    public:
        EntryScope();
        ~EntryScope();
        EntryScope(const EntryScope&) = delete;
        EntryScope& operator=(const EntryScope&) = delete;

    private:
        bool m_owner;
    };
    StdString GetLibLastModifyTime(const StdString& libId, const StdString& libVersion);
    bool FindHomeTopic(TopicBrowseDTO& dto, bool fill);
    int ResolveHomePage(TopicBrowseDTO& dto, bool fill);
    int FillTopicById(TopicBrowseDTO& dto);
    bool IsTopicEntryFound(TopicBrowseDTO& dto);
    int FillTopicByPath(TopicBrowseDTO* dto);
    int RefillTopicById(const StdString& topicId, TopicBrowseDTO& dto);
    int ResolveTopic(TopicBrowseDTO* dto);
    bool ResetTopicBrowseParameters(TopicBrowseDTO* dto);
    TopicBrowseDTO GetPdfTopic(const StdString& libId, const StdString& libVersion, const StdString& topicId,
                               const StdString& pdfId);

    StdString GetFirstLevelSegment(const StdString& libId, const StdString& libVersion);
    StdString GetChildSegment(const StdString& libId, const StdString& libVersion, const StdString& topicId,
                              const StdString& hib);
    StdString GetSiblingSegment(const StdString& libId, const StdString& libVersion, const StdString& topicId,
                                const StdString& topicLibId, const StdString& topicLibVersion);
    StdString GetFirstLevelTreeHtml(const StdString& libId, const StdString& libVersion, const StdString& collapseText,
                                    const StdString& expandText);

    // Virtual folders: the folder's id and the entry ids of its paths. An
    // entry whose path lies outside the folder names nothing.
    std::string GetFolderEntryPath(const StdString& folderId, const StdString& entryId);
    StdString GetFolderFirstLevelSegment(const StdString& folderId);
    StdString GetFolderChildSegment(const StdString& folderId, const StdString& entryId);
    StdString GetFolderSiblingSegment(const StdString& folderId, const StdString& entryId);
    StdString GetFolderFirstLevelTreeHtml(const StdString& folderId, const StdString& collapseText,
                                          const StdString& expandText);

private:
    NaviService() = default;
    friend class Singleton<NaviService>;
    // The folder's path, or empty with the log line.
    std::string FolderPath(const StdString& folderId);
    // FindTopicEntry's look-up itself, outside any EntryScope.
    std::string LookUpTopicEntry(TopicBrowseDTO& dto, const std::string& entry, bool update);
};
