// The desktop's main window, as far as it is built: the dialog of the
// desktop's window class with the title the shell finds it by, hidden
// until the shell shows it. At its start it converts the older desktop's
// data (in convert mode) and builds the tabs' data files. It ends with the
// close and destroy messages, which the shell sends at its end; the
// desktop then exits with 0. Its title bar, tabs and tiles come with the
// desktop window itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "KeldoMiniDesktop/src/dao/DataExportD.h"
#include "KeldoMiniDesktop/src/utils/ItemTable.h"

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class CDesktopMainDlg {
public:
    static constexpr const char16_t* kClassName = u"KELDO_VELL_DESKTOP_CLASS_NAME";
    static constexpr const char16_t* kTitle = u"Keldo Vell Desktop";

    // The class of the dialog: the dialog class under the desktop's name,
    // so that other programs find the window by it. False when the dialog
    // class cannot be read.
    static bool RegisterWindowClass();

    // parent: the hidden frame that owns the dialog. The host and port
    // texts of the command line, and the user name when one was given.
    CDesktopMainDlg(gui::WindowHandle parent, const StdString& host, const StdString& port, const StdString& userName);

    // Runs the dialog until it ends; its result.
    int64_t DoModal();

    gui::WindowHandle GetHWND() const { return m_hWnd; }
    const StdString& GetHost() const { return m_strHsHost; }
    const StdString& GetPort() const { return m_strHsPort; }
    const StdString& GetUserName() const { return m_strUserName; }
    const std::map<int, TabDocument>& GetTabs() const { return m_mapTabs; }

private:
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    // The plug-in map and the item table, the old data, the data files.
    void InitDataFiles();

    gui::WindowHandle m_hParent = 0;
    gui::WindowHandle m_hWnd = 0;
    StdString m_strHsHost = u"localhost";
    StdString m_strHsPort = u"7890";
    StdString m_strUserName;
    DesktopTabTable m_itemTable;
    CDataExportD m_dataExport;
    std::map<int, TabDocument> m_mapTabs;
};
