// Where the desktop window stood, whether it was docked, and which desktop
// the user started last: section Desktop of userdata/keldovell.ini under the
// program folder. Used from the main dialog's thread only.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class DesktopPosition {
public:
    static DesktopPosition* GetInstance();

    // Reads the section of the file at path and keeps the path for Save.
    // True only when Left, Top, Width and Height were all stored.
    bool Load(const std::string& path);
    // Writes all six keys to the path of the last load, in one replacement
    // of the file; false when any of them could not be written.
    bool Save();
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
