// The two requests of one online search: the package search (answered with
// "lib" elements) and the document search (up to three lists of "doc"
// elements). Each reply is fetched through the download engine's direct
// download, stored as an XML file under temp/keldowispsearch/ and checked
// to parse; the caller reads and deletes the files. Runs on a search
// worker's thread and takes no lock; abort, when given, gives up a fetch
// within 100 ms once it turns true.
#pragma once

#include <atomic>
#include <string>

#include "utils/core/StdString.h"

class WispDownloadSearchXmlDao {
public:
    // Both searches, package first; true when either stored a parsable file.
    // A path stays empty for the search that failed.
    static bool SearchAll(const StdString& keyword, const StdString& language, std::string& kpgPath,
                          std::string& docPath, const std::atomic<bool>* abort = nullptr);
    // The package search with its two fallback requests.
    static bool SearchKpg(const StdString& keyword, const StdString& language, std::string& kpgPath,
                          const std::atomic<bool>* abort = nullptr);
    static bool SearchNonKpg(const StdString& keyword, const StdString& language, std::string& docPath,
                             const std::atomic<bool>* abort = nullptr);

    static StdString BuildKpgSearchUrl(const StdString& keyword, const StdString& language,
                                       const StdString& productVersion, const StdString& libraryName);
    static StdString BuildNonKpgSearchUrl(const StdString& keyword, const StdString& language);
    // True when the trimmed keyword is blank or occurs in the stop-word text
    // (both folded to lower case): no fallback request is worth sending.
    static bool IsNoSearchWord(const StdString& keyword);

    // The program folder + "temp/keldowispsearch/".
    static std::string GetSearchTempDir();
    // A fresh "wispsearch_<milliseconds><0-999>.xml" in that folder.
    static std::string MakeResultFileName();
};
