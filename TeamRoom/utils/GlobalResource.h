// TeamRoomGlobalResource: the plug-in's process-wide settings and resources:
// the installation root, the language, the shell's window, KeldoHS's address,
// the online user, the download folder and module numbers, the texts of
// teamroom.properties, the plug-in's folders and temporary names, the web
// files it writes into doc_root/teamroom/ at start, the paged download of
// the service's XML and the JSON conversion by KeldoIndexProcessor.
//
// Init runs on the server's plug-in loader thread before any servlet; the
// online sequence (connection threads) sets the user and the online flag,
// which servlets and workers read: every field is behind the object's lock
// or atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "utils/core/StdString.h"

class TeamRoomGlobalResource {
public:
    static TeamRoomGlobalResource* GetInstance();

    // The root folder as the server passes it (with its trailing "/"), the
    // log, the texts (teamroom.properties, then appearance/
    // publicinterface.properties over it) and the web files.
    void Init(const StdString& root);

    // --- what the server tells the plug-in ---
    void SetLanguageAndWindow(const std::string& language, uint32_t window);
    // A null address keeps the address; the port is stored in any case.
    void SetServer(const char* address, int port);
    std::string GetRoot() const;
    std::string GetLanguage() const;
    // The shell's main window; 0 when none was given.
    uint32_t GetWindow() const { return m_hWnd; }
    std::string GetServerIp() const;
    int GetPort() const { return m_nPort; }

    // --- the online user ---
    bool IsOnline() const { return m_bOnline; }
    std::string GetUserName() const;
    // The online sequence: the user (empty allowed) and the online flag.
    void SetOnline(const std::string& userName);
    // A login the plug-in cannot go online for: no user, the flag false.
    void SetOffline();
    // The user's folder of per-user files, root + "userdata/<user>/" (the
    // empty name: "userdata/" itself); empty while nobody is online, so no
    // per-user file is opened then.
    std::string GetUserDataDir() const;

    // --- downloads ---
    void SetDownloadModules(int iconModule, int topicModule);
    int GetIconModule() const { return m_nIconModule; }
    int GetTopicModule() const { return m_nTopicModule; }
    // The folder of downloaded documents, with a trailing "/": the registry
    // value "download" of SOFTWARE\Keldo\KeldoVell\ (read again while it is
    // empty, so a folder the shell's settings set later is taken), else the
    // user's download folder (logged once); created when missing.
    std::string GetDownloadDir();

    // --- folders, temporary files, texts, paths ---
    std::string GetPluginDir() const;       // root + "plugins/teamroom/"
    std::string GetPropertiesPath() const;  // plug-in folder + "teamroom.properties"
    std::string GetTempDir() const;         // root + "temp/teamroom/", created
    std::string GetIconDir() const;         // root + "doc_root/teamroom/icon/", created
    // Temporary folder + the next number of the process + ".xml" (1, 2, ...;
    // never one number twice, whatever the threads).
    std::string NewTempXmlPath();
    // Plug-in folder + "tmp/" + a unique name + ".xml".
    std::string NewPluginTempXmlPath() const;
    // The key's text; empty for a missing key.
    StdString GetText(const StdString& key) const;
    // An existing file below the root as "./..." from the root; else as given.
    std::string ToRelativePath(const std::string& path) const;
    // A stored path resolved against the root when that file exists; else as
    // given (empty stays empty).
    std::string ToAbsolutePath(const std::string& path) const;

    // The URL into the file (through the download engine; the file replaced
    // in one step); false on a failed or empty fetch or a failed write, or
    // when *abort (when given) turns true.
    bool DownloadToFile(const std::string& url, const std::string& file,
                        const std::atomic<bool>* abort = nullptr) const;
    // The service's XML that comes in ranges: every page fetched into a work
    // folder beside the file, then merged into the file without the range
    // attributes. False, with the file untouched and the work folder gone,
    // when a page fails, does not parse, nests deeper than the bound, does
    // not move the range on, or when more than kMaxPages pages would be
    // needed, or when *abort (when given) turns true: the page under way is
    // given up within 100 ms.
    bool DownloadPaged(const std::string& url, const std::string& file, const std::atomic<bool>* abort = nullptr) const;
    // The URL's JSON into jsonFile, then KeldoIndexProcessor's
    // "changejson2xml" writes xmlFile; false when the download fails, the
    // converter cannot start, reports -1 (255) or is ended by a signal, or
    // runs past the time limit (its process group is ended then).
    bool RunIndexProcessor(const std::string& url, const std::string& jsonFile, const std::string& xmlFile) const;
    // "teamroom.news.xml.bbs.url" with {0} the app id ("-1" for none) and {1}
    // "bbs".
    std::string GetBbsNewsUrl(const StdString& appId) const;
    // The web files compiled into the library, each to its fixed path below
    // doc_root/teamroom/; nothing when the library is not found loaded.
    void ReleaseWebFiles() const;

    static constexpr int kMaxPages = 10000;
    static constexpr int kIndexProcessorTimeoutMs = 60000;
    // Test seams: the converter's time limit and the page limit (0 or less
    // puts the built-in value back).
    static void SetIndexProcessorTimeoutForTest(int ms);
    static void SetMaxPagesForTest(int pages);
    // Test seam: the download folder GetDownloadDir answers (empty: read it
    // again as it is set).
    void SetDownloadDirForTest(const std::string& dir);

private:
    template <class>
    friend class Singleton;
    TeamRoomGlobalResource();

    std::string ReadRegistryDownloadDir() const;

    mutable std::mutex m_lock;
    std::string m_strRoot;
    std::atomic<uint32_t> m_hWnd{0};
    std::atomic<bool> m_bOnline{false};
    std::string m_strLanguage = "en_us";
    std::map<StdString, StdString> m_mapTexts;
    std::string m_strUserName;
    std::string m_strDownloadDir;
    std::atomic<int> m_nIconModule{0};
    std::atomic<int> m_nTopicModule{0};
    std::atomic<int> m_nPort{0};
    std::string m_strServerIp = "localhost";
    std::atomic<int> m_nTempFileCount{0};
};

// The plug-in's one TeamRoomGlobalResource.
inline TeamRoomGlobalResource* Resource() {
    return TeamRoomGlobalResource::GetInstance();
}
// The key's text from the plug-in's texts; empty for a missing key.
inline StdString Text(const char16_t* key) {
    return Resource()->GetText(key);
}
