// The one interface through which the system shows message boxes and
// desktop choosers. A server thread gives every box a time-out, so that it
// never waits without end; the desktop programs' own questions wait for
// their answer (kInfinite).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlatWait.h"
#include "utils/core/StdString.h"

namespace plat {

// Box styles and answers with the values the system uses. The style is
// the buttons (low four bits), one icon and the default button, or'ed with
// flags. Where a desktop has no way to honour a flag (system modal, set
// foreground, top-most) the box is shown without it; the test dialog
// records the whole style.
constexpr unsigned int kMbOk = 0x0;
constexpr unsigned int kMbOkCancel = 0x1;
constexpr unsigned int kMbYesNo = 0x4;
constexpr unsigned int kMbIconQuestion = 0x20;
constexpr unsigned int kMbIconWarning = 0x30;
constexpr unsigned int kMbIconInformation = 0x40;
constexpr unsigned int kMbDefButton2 = 0x100;
constexpr unsigned int kMbSystemModal = 0x1000;
constexpr unsigned int kMbSetForeground = 0x10000;
constexpr unsigned int kMbTopmost = 0x40000;
constexpr unsigned int kMbTypeMask = 0xF;
constexpr unsigned int kMbIconMask = 0xF0;
constexpr unsigned int kMbDefaultMask = 0xF00;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr int kIdTimeout = 32000;
constexpr int kDialogTimeoutMs = 30000;

// A message box that has been put on the screen and may not have been
// answered yet. A thread that must keep its window loop running while a
// box is open (as a Windows message box does) starts the box, has OnDone
// post a message to one of its windows, and runs its loop until IsDone.
class PendingBox {
public:
    PendingBox() = default;
    PendingBox(const PendingBox&) = delete;
    PendingBox& operator=(const PendingBox&) = delete;

    bool IsDone() const;
    // The answer once the box has ended (ShowMessage's values), 0 before.
    int Answer() const;
    // Waits until the box ends, at most timeoutMs (kInfinite: no limit);
    // true, with its answer, when it has ended.
    bool Wait(int timeoutMs, int* answer = nullptr) const;
    // Runs fn once when the box ends, on the thread that sees it end (not
    // the caller's), or at once on this thread when it has ended already;
    // replaces a function given before. fn must be short and must not
    // wait: post a message from it.
    void OnDone(std::function<void()> fn);
    // Takes the box off the screen when it is still shown; it then ends
    // with the answer 0.
    void Close();

    // For the dialogs that show boxes: ends the box with the answer (only
    // the first call counts), wakes its waiters and runs OnDone's function.
    void Finish(int answer);
    // What Close does to take the box off the screen.
    void SetCloser(std::function<void()> closer);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    bool m_done = false;
    int m_answer = 0;
    std::function<void()> m_onDone;
    std::function<void()> m_closer;
};

class DesktopDialog {
public:
    virtual ~DesktopDialog() = default;
    // Shows the box and waits for its end, at most timeoutMs (kInfinite:
    // until it is answered): the button chosen (kIdOk, kIdCancel, kIdYes,
    // kIdNo), kIdTimeout when nobody answered in time, 0 when no box could
    // be shown. Title and text are converted once, to the desktop's UTF-8.
    // StartMessage and a wait for its end.
    virtual int ShowMessage(const StdString& title, const StdString& text, unsigned int style, int timeoutMs);
    // The same box without waiting: it is on the screen (or already ended,
    // with 0, when none could be shown) when the call returns. A box
    // nobody closes stays until it is answered or its time-out passes;
    // boxes still open when the program ends are closed then.
    virtual std::shared_ptr<PendingBox> StartMessage(const StdString& title, const StdString& text,
                                                     unsigned int style, int timeoutMs) = 0;
    // Lets the user choose a program for the file; false when no chooser
    // could be started.
    virtual bool StartOpenWith(const std::string& path) = 0;
    // Lets the user choose a folder, starting at initialFolder; the folder
    // chosen (narrow system text), empty when cancelled, timed out or no
    // chooser could be shown.
    virtual std::string ChooseFolder(const StdString& title, const std::string& initialFolder, int timeoutMs) = 0;
    // Lets the user choose a file to save as (doc, pdf, html or htm; a name
    // without an extension gets ".doc"), proposing proposedPath and asking
    // before an existing file is replaced; the path chosen (narrow system
    // text), empty when cancelled, timed out or no chooser could be shown.
    virtual std::string ChooseSaveFile(const StdString& title, const std::string& proposedPath, int timeoutMs) = 0;
    // One name filter of the file-open chooser: its name ("KPG") and its
    // patterns ("*.kpg", several separated by blanks).
    using FileFilter = std::pair<StdString, std::string>;
    // Lets the user choose one existing file, or several when multiple is
    // set, under the filters (the first preselected); the paths chosen
    // (narrow system text, as the file system names them), none when
    // cancelled, timed out or no chooser could be shown.
    virtual std::vector<std::string> ChooseOpenFile(const StdString& title, const std::vector<FileFilter>& filters,
                                                    bool multiple, int timeoutMs) = 0;
};

// The user's desktop folder (XDG_DESKTOP_DIR of the user-dirs file when it
// exists), else $HOME; no "/" at the end.
std::string GetDesktopFolder();
// The user's download folder (XDG_DOWNLOAD_DIR of the user-dirs file when it
// names one), else $HOME/Downloads; no "/" at the end. It may not exist yet.
std::string GetDownloadFolder();

// The dialogs in use: the desktop's unless a test set another.
DesktopDialog& GetDesktopDialog();
// Not owned; null restores the desktop's.
void SetDesktopDialog(DesktopDialog* dialog);

}  // namespace plat
