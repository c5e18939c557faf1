// The client of the documentation upgrade service: the check of a reply
// head, the reading of a whole text reply, the portal login before every
// query and download, the two regular queries, and the download of one
// package of the download list into upgradelib/ (resumed by range, with
// redirects and a progress file) with its hand-over to the server's own
// add page.
//
// Stateless: each operation builds its own connection and drops it before
// it returns; the settings come from a copy of the download configuration,
// a package's state from the download list. Every connection takes the
// download stop flag as its abort flag, so a stop also ends a transfer that
// waits on the network. Narrow texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "upgrade/dto/DownloadConfig.h"
#include "upgrade/dto/DownloadLibTask.h"
#include "utils/core/StdString.h"

class DownloadLibDTO;
class WinInetConnect;

class ConnectServerDAO {
public:
    // Result codes; any other decimal the add page answers passes through.
    enum : uint8_t {
        kSuccess = 30,
        kAddEmpty = 0,       // the add page answered nothing
        kRangeMismatch = 2,  // a resumed transfer does not start at the bytes on disk
        kFailure = 4,        // login, connection, header or a failed transfer step
        kNoSocket = 5,       // no socket for the add page
        kTimeout = 6,
        kNoFile = 7,         // the package file could not be opened
        kBadHead = 8,        // unexpected head, a redirect not followed or refused
        kBadAccount = 9,     // the service refuses the account
        kUnavailable = 11,   // 503
        kWriteFailed = 12,   // the file is not there for the add page, or not written whole
        kProxyAuth = 13,     // 407
        kRedirect = 25,      // 302
        kUnauthorised = 26,  // 401
        kAlreadyAdded = 18,  // the add page's answer for a library installed already
        kNoSpace = 29,
        kStopped = 37,  // the downloads are being stopped
    };
    // The states of a query that a page shows (the searches, the
    // suggestions): besides the failure codes and kSuccess once it has
    // ended, started, sent (QueryServiceSteps), reply read
    // (QueryServiceSteps), reply analysed, and a reply that is no XML.
    enum : uint8_t {
        kQueryStarted = 31,
        kQuerySent = 32,
        kQueryRead = 33,
        kQueryAnalysed = 34,
        kQueryNotXml = 10,
    };
    // The most of a text reply that is kept (as the download engine does).
    static constexpr size_t kMaxReplyBytes = size_t(64) << 20;
    // Replies and packages are read in blocks of this size.
    static constexpr uint32_t kBlockBytes = 1024;
    // The Accept header of every query.
    static const char* const kQueryAccept;
    // Client tags of the requests.
    static const char* const kRegularTag;  // "UpgradeLibraries 2.0"

    // 30, 25, 26, 13, 11 or 8.
    static uint8_t CheckUrlHead(const std::string& head);
    // Reads head and body of a sent request: the head must pass the check,
    // a non-empty ErrStr field gives 9 without reading the body; the body is
    // read to its Content-Length or to its end.
    static uint8_t ConnectSocketToStrEx(WinInetConnect& connect, std::string& head, std::string& body);
    // The portal login with the support site's account, on an object of its
    // own or on connect (whose next request may then take its connection).
    static bool Login(const DownloadConfig& config);
    static bool Login(const DownloadConfig& config, WinInetConnect& connect);
    // The regular queries by product name and by library id.
    static uint8_t ConnectExProdNameEx(const StdString& productName, const StdString& language, std::string& body);
    static uint8_t ConnectExLibId(const StdString& libId, const StdString& language, std::string& body);
    // Asks the server's own add page to add a package of the library
    // folder (path relative to it): 30 added, 12 no such file, 0 no
    // answer, 5 no socket, 4 unreachable or an answer that is no number,
    // 37 unreachable while the downloads stop; else the page's number.
    static uint8_t AddLibrary(const std::string& path);
    // One attempt at the listed library's package: unpacked and added at
    // once when its file is complete already, else downloaded (on from the
    // bytes already there). loggedIn: a login done for this package; the
    // call logs in when it is clear and clears it when that fails.
    static uint8_t WinInetConnectEx(const std::string& libKey, bool followRedirect, bool& loggedIn);
    // The reply of a sent package request into the data file.
    static uint8_t ConnectSocketToFileEx(WinInetConnect& connect, const std::string& libKey, bool followRedirect);
    // Finishes a transfer: the file closed (null: none was open), a
    // complete package unpacked and added, else the progress written.
    static uint8_t ConnectSocketToFile(FILE* file, DownloadLibDTO& list, const DownloadLibInfo& lib, uint64_t received,
                                       bool timedOut);
    // The progress file (a name in upgradelib/): the count as "%llu".
    static void WriteTempFile(const std::string& name, uint64_t count);
    // The library folder's upgradelib/, created when missing.
    static std::string GetUpgradeLibPath();

    // ---- shared with the other queries of the service ----

    // The account and proxy of a query connection: the support site's
    // account when it is the upgrade server, else the documentation
    // server's; through the proxy when the support site is reached so.
    static void SetQueryAccount(WinInetConnect& connect, const DownloadConfig& config);
    // The login, then one GET of url with the tag and the Accept header,
    // read whole into body; the log lines begin with operation.
    static uint8_t QueryService(const DownloadConfig& config, const std::string& url, const char* clientTag,
                                const char* operation, std::string& body);
    // QueryService for the queries whose progress a page shows (the
    // searches, the suggestions): state hears 4 for a failed login, the
    // code of a failed connection, send or read, 32 once the request went
    // out and 33 when the reply is read; a failed connection or send is
    // logged "<operation>, ConnectToServer Error." or "<operation>: Send
    // message to server fail!", and a failed Accept header only logged.
    static uint8_t QueryServiceSteps(const DownloadConfig& config, const std::string& url, const char* clientTag,
                                     const char* operation, const std::function<void(uint8_t)>& state,
                                     std::string& body);
    // A query sent again after each time-out when retry is set, at most
    // nRepeatCon + 1 times in all, with the configuration's wait before each
    // repeat (cut short by a stop, which ends the repeats); none at all (30
    // and an empty body) when nRepeatCon is negative. The last query's code.
    static uint8_t RepeatOnTimeout(const DownloadConfig& config, bool retry,
                                   const std::function<uint8_t(std::string&)>& query, std::string& body);
    // The Location of a redirect head: trimmed, one pair of enclosing
    // double quotes removed; false when the field or its line end is
    // missing.
    static bool GetRedirectTarget(const std::string& head, std::string& target);
    // True when the address's host is one of the portal's login hosts
    // (loginRedirectHosts of appearance/support.ini, default velgateHost):
    // the host itself or a name below it, never a part of a name.
    static bool IsLoginHost(const std::string& url);
    // A redirect may lead to an http or https address, never from https
    // to http.
    static bool IsRedirectAllowed(const std::string& from, const std::string& to);

private:
    // Unpacks the listed library's complete package and adds it; the log
    // lines begin with operation.
    static uint8_t InstallPackage(DownloadLibDTO& list, const std::string& libKey, const char* operation);
    // The data file opened for the transfer: created for a new one, else
    // opened for update at the count; null when it cannot be.
    static FILE* OpenDownloadFile(const DownloadZipInfo& zip, uint64_t received);
    // Writes one block; the bytes that reached the file.
    static size_t WriteBuffer(FILE* file, const char* data, size_t length);
    // A resumed reply without a range: the download starts anew next time.
    static void RestartDownload(DownloadLibDTO& list, const std::string& libKey, const DownloadZipInfo& zip);
    // QueryService with the steps reported to state, or not at all (null).
    static uint8_t RunQuery(const DownloadConfig& config, const std::string& url, const char* clientTag,
                            const char* operation, const std::function<void(uint8_t)>* state, std::string& body);
    static uint8_t RegularQuery(const char* key, const StdString& value, const StdString& language,
                                const char* operation, std::string& body);
};
