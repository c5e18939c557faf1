// KeldoMiniDesktop: the desktop launcher the shell starts and watches.
// CDesktopApp::InitInstance is the whole life of the process.
#pragma once

#include "utils/core/StdString.h"

class CDesktopApp {
public:
    // The frame window's class: the owner of the desktop's dialog.
    static constexpr const char16_t* kFrameClassName = u"KELDO_VELL_DESKTOP_FRAME";
    // The program icon.
    static constexpr uint32_t kIconResource = 128;

    // Checks the command line (the program path and the arguments, joined
    // by blanks), finds the desktop's resources and runs the main dialog
    // until it ends. False always, as the process ends afterwards; nothing
    // is shown when the command line lacks the launch token or the
    // carriage return after the host, or the program lies outside a
    // "plugins" folder of an installation.
    bool InitInstance(const StdString& commandLine);
};
