// The three folders the path settings edit, as the process holds them:
// each as read when the record was made and as last set (normalised: "/"
// separators, one trailing "/"), and whether any of them changed since.
#pragma once

#include <string>

class PathConfig {
public:
    const std::string& GetDownloadPathAtStart() const { return m_strDownloadPathAtStart; }
    const std::string& GetDownloadPath() const { return m_strDownloadPath; }
    const std::string& GetInstallPathAtStart() const { return m_strInstallPathAtStart; }
    const std::string& GetInstallPath() const { return m_strInstallPath; }
    const std::string& GetNonKpgDocPathAtStart() const { return m_strNonKpgDocPathAtStart; }
    const std::string& GetNonKpgDocPath() const { return m_strNonKpgDocPath; }
    // True from the first change of any folder on; never cleared.
    bool IsChanged() const { return m_bChanged; }

private:
    friend class InterfaceManagerDao;

    std::string m_strDownloadPathAtStart;
    std::string m_strDownloadPath;
    std::string m_strInstallPathAtStart;
    std::string m_strInstallPath;
    std::string m_strNonKpgDocPathAtStart;
    std::string m_strNonKpgDocPath;
    bool m_bChanged = false;
};
