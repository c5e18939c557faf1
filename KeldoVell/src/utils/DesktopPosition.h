// Where the desktop window stood and which desktop the user started last
// (section Desktop of userdata/keldovell.ini). The file is not read or
// written yet: every value keeps its default.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class DesktopPosition {
public:
    static DesktopPosition* GetInstance();

    // False: the position is not stored.
    bool Load(const std::string& path);
    // False: nothing was written.
    bool Save() { return false; }
    StdString GetInitDesktop() const { return m_strInitDesktop; }
    void SetInitDesktop(const StdString& kind) { m_strInitDesktop = kind; }

    int m_nWidth = -1;
    int m_nHeight = -1;
    int m_nLeft = -1;
    int m_nTop = -1;
    int m_nBerthState = 0;
    bool m_bFileMissing = true;

private:
    StdString m_strInitDesktop;
    std::string m_strPath;
};
