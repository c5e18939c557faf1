// The facade through which the upgrade centre's requests, the management
// and collections pages and the server's start and stop reach the upgrade
// and download parts. It keeps no state of its own: every operation reads
// or changes what the download state and configuration, the download list,
// the result stores and the jobs own, and answers a text for the page
// scripts.
//
// The answers are small JSON objects, the result grids (JSON) and two
// objects in the pages' older outer form, { 'name' : 'inner' , ... }, whose
// inner texts are JSON objects. Every value goes through the pair writer,
// which escapes it for a JSON string with the apostrophe as \u0027: each
// inner text is valid JSON and no value can end the apostrophes around it.
//
// The operations live in four files: the settings, start and stop and the
// download-list controls here; the lists as JSON (UpgradeServiceLists.cpp);
// the jobs (UpgradeServiceJobs.cpp); the suggestion answers
// (UpgradeServiceSuggest.cpp).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "libraries/dto/LibraryDTO.h"
#include "upgrade/dto/DownloadLibTask.h"
#include "upgrade/utils/UpgradeKeyOrders.h"
#include "utils/core/StdString.h"

class UpgradeService {
public:
    // ---- start, refresh and stop ----

    // The download configuration files and the upgrade log index; then,
    // unless the configuration was stored already or names a proxy, the
    // desktop's proxy (ReadDesktopProxy) as the proxy address and port.
    static void Init();
    // The product-name lists: the built-in ones, then the shell's files.
    static void InitSuggest();
    // The shell's name files again.
    static void ReloadSuggest();
    // Server stop: the downloads and queries give up (the download stop
    // flag), and the threads that run them (the package-list import, the
    // push check, the upgrade job, the download worker, the searches) are
    // waited for a bounded time.
    static void Stop();
    // After going online: once the start-up indexing is done the automatic
    // upgrade job and the push period to the shell; the waiting downloads
    // resumed; the advertisements.
    static void RefreshOnline();

    // The proxy rule of Init on the desktop's proxy text (ReadDesktopProxy):
    // the address before its last ":" and the port after it
    // (SplitProxyText, which logs the texts it refuses).
    static void ApplyProxyText(const std::string& proxy);

    // ---- settings ----

    // What "strPass" carries for a stored password, and what a saver takes
    // as "keep the stored one": the page never receives a password.
    static const char* const kStoredPassword;
    // {'config':'{...}','server':'{...}','support':'{...}','keldoServer':'{...}'}.
    static StdString GetAllConfig();
    static void SaveSupportConfig(bool flag, bool softFlag, bool proxyFlag, int pushChoice, const std::string& user,
                                  const std::string& password, const std::string& proxyAddress,
                                  const std::string& proxyPort, const std::string& proxyUser,
                                  const std::string& proxyPassword);
    static void SaveMyServerConfig(bool flag, bool proxyFlag, const std::string& address, const std::string& port,
                                   const std::string& user, const std::string& password,
                                   const std::string& proxyAddress, const std::string& proxyPort,
                                   const std::string& proxyUser, const std::string& proxyPassword);
    static void SaveSoftConfig(bool softFlag, bool proxyFlag, const std::string& user, const std::string& password,
                               const std::string& proxyAddress, const std::string& proxyPort,
                               const std::string& proxyUser, const std::string& proxyPassword);
    // The download state's second state code (30).
    static uint8_t GetCheckFlag();
    // True unless an upgrade-server account is usable.
    static bool IsServerAccountEmpty();

    // ---- the download list ----

    static StdString GetDownloadingLibCount();
    static bool IsOverDownloadLimit(int count);
    // Library keys separated by line feeds; keys not listed are skipped.
    static void StartLibDownloads(const std::string& keys);
    static void StopLibDownloads(const std::string& keys);
    static void DeleteLibDownloads(const std::string& keys);

    static void AddNoRemind(const StdString& libId, const StdString& libVersion);

    // ---- the package-list import ----

    static StdString StartImport(const std::string& path);
    static StdString GetImportState(const std::string& path);
    // The number of result rows, a line feed and the text of the import's
    // result key.
    static StdString GetImportNum();

    // ---- lists as JSON ----

    // "key":"value" with the value escaped for a JSON string; without a key
    // the value alone, escaped the same way, between apostrophes.
    static void AppendJsonPair(std::string& out, const std::string& key, const std::string& value);
    static void AppendJsonPair(std::string& out, const std::string& value);
    // The download list: {'id version':'{...}',...}; "{}" when empty.
    static StdString GetAllDownloadLibJson();
    // The pairs of one library of the download list from "LibName" on.
    static void GetAllDownloadLib(std::string& out, const DownloadLibInfo& lib, const DownloadZipInfo& zip);
    // The results of one source, one record of each library.
    typedef std::set<DownloadLibTask, LibraryDisplayOrder> ResultSet;
    static StdString BuildResultGrid(const ResultSet& results, const StdString& module, bool extended);
    // True when row a comes before row b.
    static bool CompareResultRows(const DownloadLibTask& a, const DownloadLibTask& b);
    static StdString GetPatchUpgradeResult(bool extended);
    static StdString GetAtPushResult();
    static StdString GetImportResult();
    // Marks the search's results delivered (slot state 35).
    static StdString GetQueryResult(const StdString& searchKey, bool extended);
    static StdString GetSingleLibResult(const StdString& libId, const StdString& libVersion, bool extended);
    // The library keys of the library's family whose upgrades count for it.
    static std::vector<StdString> GetSingleLibKeys(const StdString& libId, const StdString& libVersion);

    // ---- jobs ----

    static StdString StartPatchUpgrade();
    static StdString GetPatchUpgradeState(const StdString& counter);
    static StdString Search(const StdString& productName, const StdString& productVersion, const StdString& libName,
                            const StdString& startDate, const StdString& endDate, const StdString& language,
                            const StdString& checkFlag);
    // Product name and version typed into one box.
    static StdString StartSearch(const StdString& text, const StdString& libName, const StdString& startDate,
                                 const StdString& endDate, const StdString& language, const StdString& checkFlag);
    static StdString GetSearchState(const StdString& searchKey);
    // Hands the download of one library to the download assistant and
    // clears the upgrade marks of the library it replaces.
    static void StartDownloadLib(const StdString& index, const StdString& count, const LibraryDTO& library,
                                 const StdString& oldVersion, const StdString& oldLibVersion, const StdString& oldLibId,
                                 const StdString& oldLibIssueDate, const StdString& size, const StdString& downloadUrl,
                                 const StdString& fileName, const StdString& proxyFlag, const StdString& supportFlag,
                                 const StdString& packagePath, const StdString& moduleName, const StdString& browseUrl,
                                 const StdString& fileType);
    static void ClearUpgradeMarks(const StdString& libId, const StdString& libVersion);
    // Rolls back the upgrade of one upgrade log record: 36 rolled back, 51
    // not downloaded completely, 52 the new library is gone, 53 it may not
    // be deleted, 54 the replaced one is gone, 55 no record or the deletion
    // failed.
    static uint8_t BackupDownloadLib(const std::string& indexKey);

    // ---- suggestions ----

    // {"value":"<ul ...>...</ul>"}: the name list (with the language
    // "en_us" only names without characters above U+0080) and the version
    // list; each item HTML-escaped.
    static StdString GetSuggestHtml(const std::set<StdString>& names);
    static StdString GetSuggestHtml2(const std::set<StdString>& versions);
    static StdString GetProdNameSuggestByKey(const StdString& text);
    static StdString GetProdVerSuggestByKey(const StdString& text, const StdString& version);
    static StdString GetProdNameSuggest(const StdString& key, const StdString& text);
    static StdString GetProdVerSuggest(const StdString& key, const StdString& text, const StdString& version);
    static std::vector<StdString> GetSuggestList(const StdString& text, const StdString& language);

private:
    // {"name":"value"} of one pair.
    static StdString OnePair(const char* name, const std::string& value);
};
