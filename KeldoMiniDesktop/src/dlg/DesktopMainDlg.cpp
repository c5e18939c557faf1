#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"

#include "KeldoMiniDesktop/src/dao/ConvertData.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/InitPluginManager.h"
#include "utils/core/Log.h"

namespace {
const char* const kDesktopMainDlgSource = "src/dlg/DesktopMainDlg";
// A pop-up with the window manager's title bar, centred, in dialog units.
constexpr uint32_t kDialogStyle = gui::WS_POPUP | gui::WS_CAPTION | gui::WS_SYSMENU | gui::DS_CENTER;
constexpr int kDialogWidthUnits = 160;
constexpr int kDialogHeightUnits = 260;
// The program icon and the title, until the tiles come.
constexpr uint32_t kIconResource = 128;
constexpr uint32_t kIconId = 1001;
constexpr uint32_t kTitleId = 1002;
}  // namespace

bool CDesktopMainDlg::RegisterWindowClass() {
    return gui::RegisterDialogClass(kClassName);
}

CDesktopMainDlg::CDesktopMainDlg(gui::WindowHandle parent, const StdString& host, const StdString& port,
                                 const StdString& userName)
    : m_hParent(parent), m_dataExport(ResourceD::GetInstance()->GetRoot()) {
    if (!host.IsEmpty()) m_strHsHost = host;
    if (!port.IsEmpty()) m_strHsPort = port;
    m_strUserName = userName;
}

int64_t CDesktopMainDlg::DoModal() {
    gui::DialogTemplate t;
    t.style = kDialogStyle;
    t.cx = kDialogWidthUnits;
    t.cy = kDialogHeightUnits;
    t.className = kClassName;
    t.title = kTitle;
    gui::DialogItemTemplate icon;
    icon.id = kIconId;
    icon.className = gui::kStaticClassName;
    icon.style = gui::WS_VISIBLE | gui::SS_ICON;
    icon.resourceId = kIconResource;
    icon.x = kDialogWidthUnits / 2 - 10;
    icon.y = 90;
    gui::DialogItemTemplate title;
    title.id = kTitleId;
    title.className = gui::kStaticClassName;
    title.text = kTitle;
    title.style = gui::WS_VISIBLE | gui::SS_CENTER | gui::SS_NOPREFIX;
    title.y = 120;
    title.cx = kDialogWidthUnits;
    title.cy = 12;
    t.items = {icon, title};
    return gui::DialogBoxParam(gui::GetProgramInstance(), t, m_hParent, DialogProc, reinterpret_cast<int64_t>(this));
}

int64_t CDesktopMainDlg::DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t, int64_t lParam) {
    switch (message) {
        case gui::WM_INITDIALOG: {
            auto* self = reinterpret_cast<CDesktopMainDlg*>(lParam);
            self->m_hWnd = hwnd;
            ResourceD::GetInstance()->SetMainWnd(hwnd);
            self->InitDataFiles();
            Log::Write(Log::kInfo, kDesktopMainDlgSource, __LINE__, "Start up desktop successfully");
            return 1;
        }
        case gui::WM_CLOSE:
        case gui::WM_DESTROY:
            gui::EndDialog(hwnd, 0);
            return 1;
        default:
            return 0;
    }
}

void CDesktopMainDlg::InitDataFiles() {
    ResourceD* resource = ResourceD::GetInstance();
    const std::string root = resource->GetRoot();
    InitPluginManager::GetInstance()->Init(root);
    LoadItemTable(m_itemTable, root, StdString());
    CConvertData convert(root, m_itemTable);
    if (resource->IsConvert())
        convert.Convert();
    else
        convert.DeleteOldFiles();
    m_dataExport.BuildDataFiles(m_itemTable);
    m_mapTabs = m_dataExport.GetTabTable();
}
