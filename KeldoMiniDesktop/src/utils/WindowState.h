// The desktop window's state across runs: size, place, berth, current tab
// and page, and the icon mode, kept in userdata/desktop_wnd.ini (section
// "Desktop").
#pragma once

#include <string>

#include "utils/core/StdString.h"

class WindowState {
public:
    static WindowState* GetInstance();

    // Reads the file at path (kept for Save). True when Left, Top, Width and
    // Height are all there (none is -1).
    bool Load(const std::string& path);
    // Writes every key in one replacement of the file, so a crash leaves
    // the old or the new state; false when the file could not be written.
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
