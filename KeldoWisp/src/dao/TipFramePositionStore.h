// Where the tip frame stands, kept in userdata/tipframe_wnd.ini (section
// "TipFrame": "Left", "Top", "Width", "Height", "BerthState"). Used from
// the window thread only, so it has no lock.
#pragma once

#include <string>

class TipFramePositionStore {
public:
    static TipFramePositionStore* GetInstance();

    // Remembers the path and reads the five values (-1 for a missing
    // place or size, 0 for a missing berth state); true when none of
    // Left, Top, Width and Height is missing.
    bool Load(const std::string& path);
    // The five values into the remembered file, all in one replacement of
    // the file, so a crash never leaves half a position; false when the
    // file could not be written (or no path is known).
    bool Save();

    int GetLeft() const { return m_left; }
    int GetTop() const { return m_top; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBerthState() const { return m_berthState; }
    void SetLeft(int left) { m_left = left; }
    void SetTop(int top) { m_top = top; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    void SetBerthState(int state) { m_berthState = state; }
    // True until a Load found the file.
    bool IsFileMissing() const { return m_fileMissing; }
    const std::string& GetPath() const { return m_path; }

private:
    int m_width = -1;
    int m_height = -1;
    int m_left = -1;
    int m_top = -1;
    int m_berthState = 0;
    bool m_fileMissing = true;
    std::string m_path;
};
