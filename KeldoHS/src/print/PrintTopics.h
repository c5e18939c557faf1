// Turns chosen topics of one library into one printable page,
// doc_root/printtopics.html: a head with a table of contents, then every
// HTML topic read out of the package, cleaned, with its images, scripts and
// style sheets loaded from the local server. One task at a time on a worker
// thread, with progress in percent and a cancel. The same walk over
// navi.xml tells the search which topic ids lie under chosen positions.
//
// The page's head, up to its first "</head>", is all ours (its title is
// escaped text): the page is answered with its scripts alone marked with
// the answer's nonce, and the package pages after it run none of theirs.
//
// Positions are hibs ("2.3"). A position list holds lines "hib<TAB>flag":
// flag "0" the topic alone, any other the topic and its subtree.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "print/PrintTopicItem.h"
#include "utils/core/StdString.h"

class NaviElement;

class PrintTopics {
public:
    static PrintTopics* GetInstance();
    ~PrintTopics();

    // False while a task runs; else the status becomes 0 in the same step
    // (so of two callers only one wins) and the worker starts.
    bool StartPrintTask(const StdString& libId, const StdString& libVersion, const StdString& hibs, bool custom);
    // -1 no task, 0 collecting, 1 to 99 percent of the sections written.
    int GetStatus();
    void SetStatus(int status);
    bool IsCancelled();
    void SetCancelled(bool cancelled);
    void Cancel();
    // The number of topics the current or last task collected.
    int GetNodeCount();
    std::string GetFilePath();
    // The page's name in the web root.
    static constexpr const char* kPageName = "printtopics.html";
    // "http://127.0.0.1:<port>": the address the page's sections load from.
    static std::string PageOrigin();
    // The length of the page's own head at the start of a page (through
    // its "</head>"); 0 when the start holds none (a page of the error text).
    static size_t OwnHeadLength(const std::string& pageStart);

    // Fills ids (UTF-8) with the topics under the positions and answers
    // true; false with nothing collected while a print task runs. Throws
    // PrintTopicsError ("msgph.navi.searchtopics.fail") for a library that
    // is not installed or an empty position list.
    bool GetNaviSearchTopics(std::set<std::string>& ids, const StdString& libId, const StdString& libVersion,
                             const StdString& positions);

    // One section cleaned for the printed page: the page's own head,
    // document type, meta, html and body tags and footer go, links become
    // inert, relative style sheets, sources and media load from base (the
    // topic's folder on this server), XML islands become comments, and the
    // first classed h1 gets the number text (none when empty).
    static std::string CleanSection(const std::string& section, const std::string& base,
                                    const std::string& numberText);

    // Tests: called with every status the worker sets, on its thread.
    static void SetStatusHookForTest(std::function<void(int)> hook);
    // Tests: waits until the last worker has ended.
    void JoinWorkerForTest();

private:
    PrintTopics() = default;

    // The worker's body; the task's values are its own copies.
    void CreateHtmlFile(StdString libId, StdString libVersion, StdString hibs, bool custom);
    std::vector<PrintTopicItem> Collect(const StdString& libId, const StdString& libVersion, const StdString& hibs,
                                        bool custom);
    void CustomDealPrintTopics(const NaviElement& root, std::vector<PrintTopicItem>& topics,
                               const StdString& positions);
    void AddWithSubtree(const NaviElement& topic, const std::string& number, std::vector<PrintTopicItem>& topics);
    void CustomDealNaviSearchTopics(const NaviElement& root, std::set<std::string>& ids, const StdString& positions);
    // The topic at the position through "topic" children; null when absent
    // or cancelled (when asked). number gets the position rebuilt from the
    // numbers walked.
    NaviElement WalkTopics(const NaviElement& root, const std::string& hib, std::string& number, bool stopOnCancel);

    std::string BuildHead(const StdString& libId, const StdString& libVersion, const StdString& hibs, bool custom);
    // One topic's section, cleaned; empty when the topic has none (or,
    // when optional, its page is not in the package).
    std::string BuildSection(const StdString& libId, const StdString& libVersion, const PrintTopicItem& item,
                             size_t position, bool optional);

    std::mutex m_statusLock;
    int m_nStatus = -1;
    std::mutex m_cancelLock;
    bool m_bCancel = false;
    std::thread m_hThread;
    std::mutex m_topicsLock;
    std::vector<PrintTopicItem> m_vtTopics;
    std::vector<StdString> m_vtNumbers;
};
