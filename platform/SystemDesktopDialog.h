// The desktop's dialogs: zenity when installed, else xmessage, on the
// display the program was started on. Without a display or a dialog
// program the box is only logged. A box not answered within its time-out
// stays on the screen; the caller goes on.
//
// A message box is a program of its own whose window has the box's title
// (so the box can be found and brought forward by it): Yes/No and
// OK/Cancel boxes ask a question (the second button the default with
// kMbDefButton2), OK boxes inform or warn, with the style's icon; the
// modal, foreground and top-most flags have no counterpart there.
#pragma once

#include "platform/DesktopDialog.h"

namespace plat {

class SystemDesktopDialog : public DesktopDialog {
public:
    std::shared_ptr<PendingBox> StartMessage(const StdString& title, const StdString& text, unsigned int style,
                                             int timeoutMs) override;
    // No desktop-neutral program chooser exists; always false (logged).
    bool StartOpenWith(const std::string& path) override;
    std::string ChooseFolder(const StdString& title, const std::string& initialFolder, int timeoutMs) override;
    std::string ChooseSaveFile(const StdString& title, const std::string& proposedPath, int timeoutMs) override;
    std::vector<std::string> ChooseOpenFile(const StdString& title, const std::vector<FileFilter>& filters,
                                            bool multiple, int timeoutMs) override;
};

}  // namespace plat
