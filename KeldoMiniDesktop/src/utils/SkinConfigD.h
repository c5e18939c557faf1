// The desktop's record of the skin the shell has chosen: the skin folder
// named in userdata/skin_config, and from its skin.xml one picture path per
// skinnable part of the desktop's windows and the text colour. A window
// whose path names no file uses its own default picture.
#pragma once

#include <cstdint>
#include <string>

class SkinConfigD {
public:
    static SkinConfigD* GetInstance();
    // The record of an installation folder (its trailing "/"): the skin
    // folder read, then its skin.xml.
    explicit SkinConfigD(const std::string& installDir);

    // The current skin folder from skin_config: the value of its first line
    // that holds "=", appended to the installation folder as written.
    void ReadSkinFolder();
    // Reads skin.xml again. A part its Desktop element does not name keeps
    // its path; a picture name that leads out of the skin folder (a downloaded
    // skin is outside input) is not taken, and logged.
    void LoadSkinXml();
    // On a skin change: the new folder (relative to the installation) and
    // its skin.xml, then LoadSkinXml.
    void SetSkinFolder(const std::string& relativeFolder);

    std::string GetBoxBackground() const { return m_strBoxBkg; }
    std::string GetTabBackground() const { return m_strTabBkg; }
    std::string GetTitleBackground() const { return m_strTitleBkg; }
    std::string GetTitleMain() const { return m_strTitleMain; }
    std::string GetAddShortcutBackground() const { return m_strAddShortcutBkg; }
    std::string GetAddBackground() const { return m_strAddBkg; }
    std::string GetAddEditCatalogBackground() const { return m_strAddEditCatalogBkg; }
    std::string GetMinButton() const { return m_strBtnMin; }
    std::string GetMaxButton() const { return m_strBtnMax; }
    std::string GetCloseButton() const { return m_strBtnClose; }
    std::string GetSkinDir() const { return m_strSkinDir; }
    std::string GetSkinXml() const { return m_strSkinXml; }

    // The skin's text colour as 0x00BBGGRR; 0 (black) until a skin sets it.
    uint32_t m_crText = 0;

private:
    std::string m_strConfigFile;
    std::string m_strSkinXml;
    std::string m_strBoxBkg;
    std::string m_strTabBkg;
    std::string m_strTitleBkg;
    std::string m_strTitleMain;
    std::string m_strAddShortcutBkg;
    std::string m_strAddBkg;
    std::string m_strAddEditCatalogBkg;
    std::string m_strBtnMin;
    std::string m_strBtnMax;
    std::string m_strBtnClose;
    std::string m_strInstallDir;
    std::string m_strSkinDir;
};
