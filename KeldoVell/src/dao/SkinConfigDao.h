// The shell's current skin: the line of userdata/skin_config, the skin in
// force and the one chosen on the skin page but not yet committed, the
// list of skins offered in skins/skins.xml, and the messages that carry a
// skin change to the desktop, KeldoHS and the shell's own main window.
//
// A skin folder text is relative to the program folder, "/"-separated,
// with a trailing "/" ("skins/default/"). Narrow texts are UTF-8, so any
// folder name reads back as it was written.
//
// Threads: the main thread and the skin page's worker; the texts are kept
// under a lock. ApplySkin only sends messages, so the change itself runs
// on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class GlobalFun;
class Jquery;
class TiXmlElement;
struct SkinDto;

class SkinConfigDao {
public:
    static constexpr char kLogSource[] = "src/dao/SkinConfigDao.cpp";
    static constexpr char kLinePrefix[] = "currentSkinPath=";
    static constexpr char kDefaultSkin[] = "skins/default/";
    // The copy-data codes of a skin change.
    static constexpr uint64_t kDesktopSkinCode = 22222;
    static constexpr uint64_t kMainWindowSkinCode = 2042;
    static constexpr uint64_t kMainWindowSkinData = 1;

    // The shell's own, over GlobalFun's record.
    static SkinConfigDao* GetInstance();
    // One over the program record given (tests make their own).
    explicit SkinConfigDao(GlobalFun* global);
    ~SkinConfigDao();
    SkinConfigDao(const SkinConfigDao&) = delete;
    SkinConfigDao& operator=(const SkinConfigDao&) = delete;

    // The program record it reads the folders from (tests point the shell's
    // own at theirs).
    void SetProgram(GlobalFun* global) { m_pGlobal = global; }

    // Once at start-up.
    void InitSkinData();
    // userdata/skin_config into the current folder and the saved line,
    // falling back to the default skin (and rewriting the file) when the
    // folder named is missing or nothing names one; false when the file
    // cannot be read.
    bool ReadSkinConfigSet();
    // The line as the whole of userdata/skin_config (replaced atomically).
    bool SaveSkinSetInfo(const std::string& line);
    // userdata/skin_config under the program folder, its folder made.
    std::string GetSKinConfigFile() const;

    StdString GetCurSkinPath() const;
    void SetCurSkinPath(const StdString& folder);
    StdString GetSavedSkinLine() const;
    void SetSavedSkinLine(const StdString& line);
    StdString GetPendingSkinLine() const;
    void SetPendingSkinLine(const StdString& line);
    // <program folder><current skin folder>, where the skin's files are.
    std::string GetCurSkinFolder() const;
    // The same under another program folder (ending with "/").
    static std::string CurSkinPathOf(const std::string& exeDir);
    // <program folder>skins/, made when missing.
    std::string GetSkinsFolder() const;
    // The skins of skins/skins.xml for the language (compared case-blind),
    // in document order; false when the list cannot be loaded.
    bool LoadSkinList(const std::string& language, std::vector<SkinDto>& skins);
    // The first element of the loaded list with the id, or the one right
    // after it when the first is of another language than the shell's;
    // null when there is none. The element stays until the list is loaded
    // again.
    const TiXmlElement* FindSkinElement(int id) const;
    // The title (UTF-8 attribute) of FindSkinElement's element.
    StdString FindSkinTitle(int id) const;

    // Sends the skin change to the desktop, KeldoHS and the main window.
    void ApplySkin(const StdString& folder);
    // GET /skin.cgi?action=changeSkin&path=<folder, URL-encoded>; the reply
    // is not read.
    bool SendSkinPathtoHS(const std::string& folder);

    // The settings window's OK and Apply: the pending line becomes the
    // saved one when the skin page changed the skin.
    void CommitSkin(bool skinChanged);
    // Its Cancel and close: the saved line back in the file, read again and
    // applied everywhere.
    void RevertSkin(bool skinChanged);

private:
    GlobalFun* Global() const;
    // The default skin in force and in the file.
    void ResetToDefault();

    GlobalFun* m_pGlobal = nullptr;
    mutable std::mutex m_lock;
    std::unique_ptr<Jquery> m_skinList;
    StdString m_strSavedSkinLine;
    StdString m_strCurSkinPath;
    StdString m_strPendingSkinLine;
};
