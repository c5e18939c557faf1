// The server settings the settings library edits, one record per process,
// and the two files that carry them under the home folder:
// appearance/LibPath.xml (the folders the server loads libraries from and
// the default folder it stores new ones in) and
// appearance/DownloadUserConfigFile.xml (the library-upgrade reminder and
// its interval, the two clean-up reminders, the last upgrade and push
// times). The server reads both files with code of its own from another
// process, so every write replaces a file whole (Jquery::Save), and other
// attributes and elements of a file survive every save.
//
// Folders are system text with "/" separators and a final "/". Every load
// and save takes the library lock, so the server's two threads that call
// InitResource and GetInfor never meet inside a file or the record.
#pragma once

#include <set>
#include <string>

#include "utils/core/StdString.h"

class Jquery;

class KeldoHSDllDao {
public:
    static constexpr const char* kLibPathFile = "appearance/LibPath.xml";
    static constexpr const char* kUserConfigFile = "appearance/DownloadUserConfigFile.xml";
    static const char* const kLibPathTemplate;
    static const char* const kUserConfigTemplate;
    // The reminder intervals in hours, by their index in the page's list.
    static constexpr int kFrequencyCount = 5;
    static const int kFrequencyHours[kFrequencyCount];
    static const char16_t* const kFrequencyKeys[kFrequencyCount];

    static KeldoHSDllDao* GetInstance();

    // Each reads one file into the record (see the .cpp for what each value
    // does to its field).
    void LoadLibPathFile();
    void LoadUserConfigFile();
    // Each writes the record into one file.
    void SaveLibPathFile();
    void SaveUserConfigFile();
    // Only the two clean-up switches.
    void SaveClearFlags();
    // The last upgrade and push times, exactly as given.
    void SaveTimes(const std::string& lastUpgradeTime, const std::string& lastPushTime);
    // Clears the need-restart flag, loads both files and builds
    // "EnableLibraryUpgradeFlag=<0|1>\nLibraryPushFrequency=<hours>".
    StdString BuildInfoText();
    // Writes the template text as the whole file (its folders made first).
    static bool CreateXMLFile(const std::string& path, const std::string& text);

    // The index of an interval in the list, -1 for any other value; and
    // back, 0 for an index outside the list.
    static int GetFrequencyIndex(int pushLoop);
    static int GetFrequencyHours(int index);
    int GetFrequencyIndex() const;

    // "\" to "/", and a final "/" when missing.
    static StdString NormalizePath(const StdString& folder);
    // The built-in default library folder: <home>libraries/.
    static std::string GetBuiltInDefault();
    std::string GetLibPathFilePath() const;
    std::string GetUserConfigFilePath() const;

    // ---- the record, each field under the library lock ----
    std::string GetDefaultPath() const;
    void SetDefaultPath(const std::string& folder);
    bool GetFlag() const;
    void SetFlag(bool on);
    int GetPushLoop() const;
    void SetPushLoop(int hours);
    std::set<std::string> GetLibraryPaths() const;
    void SetLibraryPaths(const std::set<std::string>& folders);
    bool GetClearDoc() const;
    void SetClearDoc(bool on);
    bool GetClearOverTimeDoc() const;
    void SetClearOverTimeDoc(bool on);
    bool IsNeedRestart() const;
    void SetNeedRestart(bool need);

private:
    KeldoHSDllDao() = default;
    template <class T>
    friend class Singleton;

    // The file checked (replaced by its template when it is no
    // configuration file) and loaded; false when it does not load.
    static bool OpenFile(const std::string& path, const char* templateText, Jquery& xml);

    // In the order of the record.
    std::string m_strDefaultPath;
    bool m_bflag = false;
    int m_nPushLoop = 0;
    std::set<std::string> m_setLibraryPaths;
    bool m_bClearDoc = true;
    bool m_bClearOverTimeDoc = true;
    bool m_bNeedRestart = false;
};
