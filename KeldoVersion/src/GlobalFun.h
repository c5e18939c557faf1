// The update program's process-wide state: where it runs from and which
// installation it updates, the built-in texts of the update window in both
// languages, the installed version and language, the texts of the error
// page, and the operations on appearance/upgrade.xml and
// appearance/filelist.ini, on the running programs of the installation and
// on version texts. (The shell has a GlobalFun of its own; this is the
// update program's.)
//
// Paths are narrow system text with "/" separators; folders end with "/".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "utils/core/StdString.h"

class UpdateJournal;
namespace gui {
class Image;
}  // namespace gui

class GlobalFun {
public:
    // The shell's main window, asked to exit before the programs are ended.
    static constexpr const char16_t* kShellWindowClass = u"KELDO_VELL_CLASS_NAME";
    // How long the shell is given to end after it was asked to.
    static constexpr int kShellExitWaitMs = 5000;
    // How long a plug-in's version program may run unless config.xml's
    // version_program_timeout (seconds) says otherwise.
    static constexpr int kDefaultVersionProgramTimeoutSeconds = 600;

    // The state of this program (its folder from its own path); the first
    // call runs Init.
    static GlobalFun* GetInstance();
    // The state made afresh as for a program at programPath: the fixture
    // installations of the tests, and nothing else. No worker may run.
    static void ResetForProgram(const std::string& programPath);

    std::string GetProgramDir() const { return m_strProgramDir; }
    std::string GetInstallDir() const { return m_strInstallDir; }
    std::string GetBackupDir() const { return m_strBackupDir; }
    std::string GetLanguage() const { return m_strLanguage; }
    std::string GetSoftwareVersion() const { return m_strSoftwareVersion; }
    std::string GetUpdateFolderName() const { return m_strUpdateFolderName; }
    StdString GetErrorReason() const;
    StdString GetErrorSuggestion() const;
    void SetErrorReason(const StdString& reason);
    void SetErrorSuggestion(const StdString& suggestion);
    const void* GetModuleInstance() const { return m_moduleInstance; }
    void SetModuleInstance(const void* instance) { m_moduleInstance = instance; }
    int GetVersionProgramTimeoutMs() const { return m_nVersionProgramTimeoutMs; }

    // The key's text in Chinese when the language is exactly "zh_cn", else
    // in English; empty for a key of neither table.
    StdString GetText(const StdString& key) const;

    // Adds the entries of the section of the program folder's
    // appearance/filelist.ini to the set ("\" turned into "/"); an entry
    // that would leave the folder its section is relative to is dropped
    // with a Warning. True when the set is not empty afterwards.
    bool LoadFileList(std::set<std::string>& entries, const std::string& section) const;
    bool LoadCommonList(std::set<std::string>& entries) const;
    bool LoadDelAfterUpgradeList(std::set<std::string>& entries) const;

    // appearance/upgrade.xml after a successful update: status "0", exepath
    // empty, last_time "0"; the file is replaced through the journal.
    bool UpdateStatus(UpdateJournal& journal) const;
    // After a failed run: status "0", exepath empty.
    void ClearStatusAndPath() const;

    // Asks the shell to exit, waits for it, then ends every other program of
    // the installation that runs as this user.
    void CloseRunningPrograms() const;
    // The installation's program files: regular files with an execute bit,
    // folders named "old_version" left out at any depth.
    std::set<std::string> FindExeFiles() const;
    // Starts the installation's KeldoVell (no arguments, not waited for);
    // true when it was started.
    bool RestartKeldoVell() const;
    // What the new version no longer has, removed through the journal before
    // a software update's files are copied.
    void DeleteObsoleteFiles(UpdateJournal& journal) const;

    // The picture resource of that type and number in the module the
    // program's entry set (GetModuleInstance; null: the program itself),
    // decoded; null on any failure. Part of the window library
    // (keldo_version_window), as it needs the window layer's pictures.
    std::unique_ptr<gui::Image> LoadPngResource(const char16_t* type, uint32_t id) const;

    // The text with the characters a file name may not hold percent-encoded.
    static std::string EncodePathChars(const StdString& text);
    static bool IsNewerVersion(const StdString& a, const StdString& b);
    // The part of text between the last start marker and the first end
    // marker after it, the separator beside each marker dropped.
    static std::string ExtractBetween(const std::string& start, const std::string& text, const std::string& end);

protected:
    explicit GlobalFun(const std::string& programPath);

private:
    void Init(const std::string& programPath);
    void InitTexts();
    void ReadUpgradeXml();
    void ReadVersionProgramTimeout();
    // The folder a section's entries are relative to.
    std::string SectionBase(const std::string& section) const;

    const void* m_moduleInstance = nullptr;
    std::string m_strProgramDir;
    std::string m_strInstallDir;
    std::string m_strBackupDir;
    std::string m_strSoftwareVersion;
    std::string m_strLanguage;
    std::string m_strUpdateFolderName;
    int m_nVersionProgramTimeoutMs = kDefaultVersionProgramTimeoutSeconds * 1000;
    std::map<StdString, StdString> m_mapEnglish;
    std::map<StdString, StdString> m_mapChinese;
    // The workers set the error texts while the window paints them.
    mutable std::mutex m_errorLock;
    StdString m_strErrorReason;
    StdString m_strErrorSuggestion;
};
