// The desktop window's state across runs: size, place, berth, current tab
// and page, and the icon mode. Its file (userdata/desktop_wnd.ini) comes
// with the docking of the desktop; until then the state lives in memory
// only, with its defaults at every start.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class WindowState {
public:
    static WindowState* GetInstance();

    // False: no saved state (the file is not read yet).
    bool Load(const std::string& path);
    // True: nothing to write yet.
    bool Save();
    StdString GetIconShowMode() const { return m_strIconShowMode; }

    int m_nWidth = -1;
    int m_nHeight = -1;
    int m_nLeft = -1;
    int m_nTop = -1;
    int m_nBerthState = 0;
    int m_nCurrentPage = 1;
    int m_nCurrentTab = 1;
    int m_nFileMissing = 1;
    StdString m_strInitDesktop;
    std::string m_strFilePath;
    StdString m_strIconShowMode = u"small";
};
