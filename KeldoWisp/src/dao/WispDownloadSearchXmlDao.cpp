/*
 * Builds the addresses of the two online searches, fetches the replies and leaves each as an XML
 * file that parses. SearchAll runs SearchKpg and then SearchNonKpg; both clear a fresh path, fetch
 * into memory and only then write the file. SearchKpg also looks into the reply before it stores
 * it and may ask up to two more times. The caller's path is set only on success, so a search that
 * failed leaves it as it was. The one piece of shared state is the counter for file names, which
 * has its own mutex.
 */
#include "KeldoWisp/src/dao/WispDownloadSearchXmlDao.h"

#include <tinyxml.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kSearchXmlSource = "dao/WispDownloadSearchXmlDao";
// The engine refuses longer addresses; they are not sent at all.
constexpr size_t kMaxUrlBytes = 2000;

StdString SearchText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

StdString EscapeKeywordTwice(const StdString& text) {
    return Escape(Escape(text));
}

// One fetch of the URL into body; false when it is refused, fails or gives
// no buffer. The engine's buffer is released here.
bool FetchSearchReply(const StdString& url, std::string& body, const std::atomic<bool>* abort) {
    const std::string address = SysText(url);
    // Counted in bytes of the system text after escaping, not in characters of the keyword: 1999
    // bytes are sent, 2000 are not.
    if (address.size() >= kMaxUrlBytes) return false;
    char* buffer = nullptr;
    int length = 0;
    const bool ok =
        DownloadUtils::UrlDirectDownloadEx(address, &buffer, &length, DownloadUtils::kCloudDownloadMode, abort);
    if (!ok || !buffer) return false;
    // A length of zero or less gives an empty body and still true; whether such a reply is usable
    // is decided when it is parsed.
    body.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    DownloadUtils::DeleteBuff(&buffer);
    return true;
}

void RemoveSearchPath(const std::string& path) {
    // With the error code, remove_all reports a failure there instead of throwing, and a path that
    // does not exist is no error.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Writes the reply to path and keeps it only when it loads as UTF-8 XML.
bool StoreSearchReply(const std::string& path, const std::string& body) {
    // The file is written first and loaded back from disk, so the check covers the very file the
    // caller will read.
    if (!HFileEx::WriteFile(path, body.data(), body.size())) return false;
    TiXmlDocument doc;
    if (XmlLimits::LoadDocument(doc, path, true)) return true;
    Log::Write(Log::kError, kSearchXmlSource, __LINE__, "The search result xml file %s parse failed.", path.c_str());
    RemoveSearchPath(path);
    return false;
}

void PrepareResultPath(const std::string& path) {
    RemoveSearchPath(path);
    // The folder must exist before StoreSearchReply writes into it.
    HFile::CreateDirs(WispDownloadSearchXmlDao::GetSearchTempDir());
}

// The reply read as text up to its first zero byte has a "lib" element.
bool HasLibElement(const std::string& body) {
    TiXmlDocument doc;
    if (!XmlLimits::ParseDocument(doc, std::string(body.c_str()), true, "search reply") || !doc.RootElement()) {
        Log::Write(Log::kError, kSearchXmlSource, __LINE__, "cannnot parse the xml memory string");
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    // At any depth below the root.
    for (TiXmlNode* node = root->FirstChild(); node;) {
        // Depth-first walk without recursion: children first, then the next sibling, else up until
        // a parent has one. The name must match in case, and the root itself is not tested.
        if (node->ToElement() && node->ValueStr() == "lib") return true;
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        while (node && node != root && !node->NextSibling()) node = node->Parent();
        // Back at the root every node has been seen; going on to the root's own sibling would
        // leave the tree.
        if (!node || node == root) break;
        node = node->NextSibling();
    }
    return false;
}

std::mutex g_searchNameLock;
int g_searchNameCounter = 0;

}  // namespace

std::string WispDownloadSearchXmlDao::GetSearchTempDir() {
    return GlobalResource::GetInstance()->GetRootPath() + "temp/keldowispsearch/";
}

std::string WispDownloadSearchXmlDao::MakeResultFileName() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const long long ms = duration_cast<milliseconds>(now).count();
    int draw;
    {
        // Two workers may draw at once: the counter, the seed and the draw
        // go together.
        std::lock_guard<std::mutex> g(g_searchNameLock);
        // Adding one to INT_MAX would overflow a signed int, so the count starts over.
        if (g_searchNameCounter == INT_MAX) g_searchNameCounter = 0;
        ++g_searchNameCounter;
        // The counter shifts the seed, so two calls within one second seed differently, such as
        // 1000 + 1 and 1000 + 2, where the time alone would give both the same seed.
        srand(static_cast<unsigned>(duration_cast<seconds>(now).count() + g_searchNameCounter));
        draw = rand() % 1000;
    }
    return GetSearchTempDir() + "wispsearch_" + std::to_string(ms) + std::to_string(draw) + ".xml";
}

StdString WispDownloadSearchXmlDao::BuildKpgSearchUrl(const StdString& keyword, const StdString& language,
                                                      const StdString& productVersion, const StdString& libraryName) {
    // Only the keyword is escaped here. The other values go in as given, so a caller must escape
    // them first, as SearchKpg does with the library name.
    StdString url = SearchText(u"keldowisp.tab.search.search.kpg_url");
    url.Append(u"&pName=").Append(EscapeKeywordTwice(keyword));
    url.Append(u"&lang=");
    // For "all" the parameter stays in the address with an empty value; the document search sends
    // the language unchanged.
    if (!language.EqualsIgnoreCase(u"all")) url.Append(language);
    if (!productVersion.IsEmpty()) url.Append(u"&prodVer=").Append(productVersion);
    if (!libraryName.IsEmpty()) url.Append(u"&libName=").Append(libraryName);
    return url;
}

StdString WispDownloadSearchXmlDao::BuildNonKpgSearchUrl(const StdString& keyword, const StdString& language) {
    StdString url = SearchText(u"keldowisp.tab.search.search.nonkpg_url");
    url.Append(u"&docName=").Append(EscapeKeywordTwice(keyword));
    url.Append(u"&lang=").Append(language);
    url.Append(u"&page=0").Append(u"&psize=").Append(u"200");
    return url;
}

bool WispDownloadSearchXmlDao::IsNoSearchWord(const StdString& keyword) {
    StdString word = keyword;
    word.Trim();
    if (word.IsEmpty()) return true;
    word.ToLower();
    // The stop words are one text and the match is a plain substring search, so part of a stop
    // word counts too: with the text "the and", the keyword "an" is found.
    StdString stopWords = SearchText(u"keldowisp.nosearchword");
    stopWords.ToLower();
    return stopWords.Find(word) >= 0;
}

bool WispDownloadSearchXmlDao::SearchNonKpg(const StdString& keyword, const StdString& language, std::string& docPath,
                                            const std::atomic<bool>* abort) {
    const std::string path = MakeResultFileName();
    PrepareResultPath(path);
    std::string body;
    if (FetchSearchReply(BuildNonKpgSearchUrl(keyword, language), body, abort) && StoreSearchReply(path, body)) {
        docPath = path;
        SendFeatureStatistic("KeldoWisp_NoneKpgDocQuery");
        return true;
    }
    Log::Write(Log::kError, kSearchXmlSource, __LINE__, "Download Non-KPG Search XML Failed");
    return false;
}

bool WispDownloadSearchXmlDao::SearchKpg(const StdString& keyword, const StdString& language, std::string& kpgPath,
                                         const std::atomic<bool>* abort) {
    const std::string path = MakeResultFileName();
    PrepareResultPath(path);
    std::string reply;
    bool stored = false;
    // The fallbacks run only when this first fetch worked. A fallback that cannot be fetched
    // leaves the earlier reply in place, while one that was fetched replaces it even if it has no
    // "lib" element either.
    if (FetchSearchReply(BuildKpgSearchUrl(keyword, language, StdString(), StdString()), reply, abort)) {
        if (!HasLibElement(reply) && !IsNoSearchWord(keyword)) {
            StdString trimmed = keyword;
            trimmed.Trim();
            // The first fallback looks for the keyword as a library name. The builder does not
            // escape that value, so it is escaped here.
            const StdString escaped = EscapeKeywordTwice(trimmed);
            std::string second;
            if (FetchSearchReply(BuildKpgSearchUrl(StdString(), language, StdString(), escaped), second, abort))
                reply.swap(second);
            if (!HasLibElement(reply)) {
                // The keyword as the builder's keyword, so it goes escaped
                // four times; the product version stays empty.
                std::string third;
                if (FetchSearchReply(BuildKpgSearchUrl(escaped, language, StdString(), StdString()), third, abort))
                    reply.swap(third);
            }
        }
        // A reply without any "lib" element is stored as well: finding nothing is a valid answer,
        // and only a failed fetch or an unreadable file makes the search fail.
        stored = StoreSearchReply(path, reply);
    }
    if (stored) {
        kpgPath = path;
        SendFeatureStatistic("KeldoWisp_KPGOnlineQuery");
        return true;
    }
    Log::Write(Log::kError, kSearchXmlSource, __LINE__, "Download KPG Search XML Failed");
    return false;
}

bool WispDownloadSearchXmlDao::SearchAll(const StdString& keyword, const StdString& language, std::string& kpgPath,
                                         std::string& docPath, const std::atomic<bool>* abort) {
    // Both results are taken before they are combined; a direct "||" of the two calls would skip
    // the document search whenever the package search succeeded.
    const bool kpg = SearchKpg(keyword, language, kpgPath, abort);
    const bool doc = SearchNonKpg(keyword, language, docPath, abort);
    return kpg || doc;
}
