#include "KeldoVell/src/dlg/DlgTrayMenu.h"

std::unique_ptr<DlgTrayMenu> DlgTrayMenu::Create(gui::WindowHandle) {
    return nullptr;
}
