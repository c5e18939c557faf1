// The update program's window and run: the state and progress the window
// shows, the record of files that failed, the work of the two phases
// (backup, then update) on worker threads, and the window that draws them.
//
// The phases: BackupPhase checks every package of the run, closes the
// programs, writes the backup and converts the data; UpdatePhase installs
// the plug-ins and program files through the update journal, all or
// nothing, and restarts the shell. A failure of either leaves the error
// state with its texts, and the pending mark cleared.
//
// The record works without a window (the tests, a child that runs the
// engine): Redraw and EndOk post to the window when there is one and do
// nothing otherwise, so the engine here needs no window layer. The window
// half (DlgMainWindow.cpp, DlgMainPaint.cpp, the library
// keldo_version_window) is a frameless dialog of the window layer drawn
// from nine pictures of the program's resources.
//
// Threads: the window's thread owns the window, the pictures, the fonts,
// the rectangles and the hover flags. At most one worker runs at a time;
// it writes the state and the progress (atomics), the error texts and the
// failed-file record (under locks), and asks for repaints by posting to the
// window, so that painting stays on the window's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeldoVersion/src/PackageCheck.h"
#include "KeldoVersion/src/PluginUpdate.h"
#include "KeldoVersion/src/UpdateJournal.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/GuiTypes.h"
#include "utils/task/HThread.h"

namespace gui {
class Font;
class Image;
struct DialogTemplate;
}  // namespace gui

enum UpdateWindowState { kStateBackup = 0, kStateUpdate = 1, kStateError = 2 };

class DlgMain {
public:
    // The window class other programs find the window by.
    static constexpr const char16_t* kClassName = u"KELDO_VERSION_MAIN_CLASS_NAME";
    // Dialog 1000: 304 x 159 dialog units of 8-point "MS Shell Dlg", the
    // size the window keeps when its pictures are not all there.
    static constexpr uint32_t kDialogId = 1000;
    static constexpr int kDialogWidthUnits = 304;
    static constexpr int kDialogHeightUnits = 159;
    // Ends the window with OK in any state (also posted by the window to
    // itself: the update's end and the Cancel button).
    static constexpr uint32_t kEndMessage = 2026;
    // A worker's request for a repaint, posted to the window's own loop.
    static constexpr uint32_t kRedrawMessage = 0x0400 + 2027;
    // The picture resources (type "PNG"); Cancel and Retry share 106.
    static constexpr const char16_t* kPictureType = u"PNG";
    static constexpr int kPictureBackground = 102;
    static constexpr int kPictureClose = 103;
    static constexpr int kPictureCloseHot = 104;
    static constexpr int kPictureBanner = 105;
    static constexpr int kPictureButton = 106;
    static constexpr int kPictureButtonHot = 107;
    static constexpr int kPictureBarHead = 108;
    static constexpr int kPictureBarFill = 109;
    static constexpr int kPictureBarTrack = 110;
    static constexpr int kProgressRepaintMs = 200;

    DlgMain();
    virtual ~DlgMain();
    DlgMain(const DlgMain&) = delete;
    DlgMain& operator=(const DlgMain&) = delete;

    // --- what the window shows ---
    UpdateWindowState GetState() const { return m_state.load(); }
    void SetState(UpdateWindowState state);
    // add false: a new total (1 for 0), nothing done; add true: count more
    // steps done. The percent shown is rounded and never above 100; the
    // window repaints at most every 200 ms, and at 100 %.
    virtual void AddProgress(int count, bool add);
    int GetShownPercent() const { return m_nShownPercent.load(); }
    int GetTotalSteps() const { return m_nTotal.load(); }
    int GetDoneSteps() const { return m_nDone.load(); }
    void ResetProgress();
    // The files that failed, in the order they failed: program files by
    // their path relative to the program folder, plug-ins by their source,
    // package files by their path.
    void AddFailedFile(const std::string& path);
    std::vector<std::string> GetFailedFiles() const;
    void ClearFailedFiles();

    // --- the phases ---
    // The start of a run: failed files and error texts cleared; the
    // packages checked; the backup; the data conversion. On success the
    // state is update.
    bool BackupPhase();
    // The update; on success the shell is started again and the window ends.
    bool UpdatePhase();

    // --- the workers ---
    // Each resets the progress and runs its phase on a thread of its own;
    // the backup thread starts the update thread when its phase succeeded.
    void StartBackupThread();
    void StartUpdateThread();
    // Asks the run to stop: the worker ends between two files, and an
    // update under way is rolled back; nothing starts after it.
    void RequestStop();
    bool IsStopRequested() const { return m_bStopRequested.load(); }
    // Waits until every worker started so far has returned.
    void WaitForWorkers();

    // Every package of the run checked against the installation's key.
    bool VerifyPackages();
    const PackageCheck& GetPackageCheck() const { return m_check; }

    // --- the update (DlgMainUpdate.cpp) ---
    bool UpdateFiles();
    bool DoUpdate();
    static bool IsSoftwareUpdate();
    bool CopyProgramFiles();
    void CollectUpdateFiles(std::set<std::string>& candidates);
    static bool CollectFolder(const std::string& root, const std::string& prefix,
                              const std::vector<std::string>& excluded, std::set<std::string>& candidates);
    static void AddUpdateCandidate(const std::string& fullPath, const std::string& relativePath,
                                   const std::vector<std::string>& excluded, std::set<std::string>& candidates);
    bool RunPluginUpdates();
    void RemoveOldPlugins();
    void RemoveOldVersions();
    void RemoveOldBackups();
    bool RemoveSubFoldersExcept(const std::string& folder, const std::set<std::string>& keep);
    bool UpdateAttachFiles();
    void DeleteAfterUpgrade();
    // folder + entry for each entry of the section that exists.
    static std::vector<std::string> GetListedPaths(const std::string& section, const std::string& folder);
    // The error page of a failed update: its texts, the log line, the
    // pending mark cleared, the error state.
    void ReportUpdateFailure();

    // --- the window (keldo_version_window) ---
    // The class "KELDO_VERSION_MAIN_CLASS_NAME": a copy of the dialog class.
    static bool RegisterWindowClass();
    static gui::DialogTemplate Template();
    // Runs dialog 1000 modally on this thread (which becomes the window's
    // thread) until it ends; the dialog's result, -1 when it could not be
    // made.
    int64_t DoModal();
    gui::WindowHandle GetHwnd() const { return m_hWnd.load(); }

    // The window's parts, in the order the dialog's start makes them.
    void OnInitDialog(gui::WindowHandle hwnd);
    void LoadImages();
    // The rectangles and, with a window, its size: nothing unless the
    // background, close, banner, button and bar-fill pictures are loaded.
    void Layout();
    void InitFonts();
    // Paints the whole window into its back buffer, copied once.
    void OnPaint();
    // The seven steps of a paint onto a canvas of the window's size.
    void Paint(gui::Canvas& canvas) const;
    void DrawProgress(gui::Canvas& canvas, int percent) const;
    void DrawHint(gui::Canvas& canvas) const;
    // The reason's line: one line above the hint band (two when it is cut
    // with an ellipsis), and above the suggestion's first line.
    void DrawReason(gui::Canvas& canvas, const StdString& text, float suggestionTop) const;
    void DrawBorder(gui::Canvas& canvas) const;
    void OnSize(int width, int height);
    void OnLButtonDown(gui::Point point);
    void OnMouseMove(uint64_t keys, gui::Point point);
    void OnLButtonUp(gui::Point point);
    // Ends the window with Cancel, in the error state only.
    void EndCancel();

    // Tests: the picture is left out by the next LoadImages.
    void DropPicture(int id) { m_droppedPicture = id; }
    gui::Size GetWindowSize() const { return m_szWindow; }
    const gui::Rect& GetCloseRect() const { return m_rcClose; }
    const gui::Rect& GetDragRect() const { return m_rcDrag; }
    const gui::Rect& GetTitleRect() const { return m_rcTitle; }
    const gui::Rect& GetCancelRect() const { return m_rcCancel; }
    const gui::Rect& GetRetryRect() const { return m_rcRetry; }
    const gui::Rect& GetHintRect() const { return m_rcHint; }
    const gui::Rect& GetProgressRect() const { return m_rcProgress; }
    // The height of the 12-pixel font's lines.
    int GetHintFontHeight() const { return m_nHintFontHeight; }
    // Dialog 1000's size in pixels.
    static gui::Size DialogPixelSize();

protected:
    // Asks the window to repaint (posted to its loop); nothing without one.
    virtual void Redraw();
    // Ends the window with OK (posted to its loop); nothing without one.
    virtual void EndOk();
    // The monotonic clock of the progress repaints.
    virtual std::chrono::steady_clock::time_point Now() const;

private:
    static bool HasUpdateAttachFiles(std::string& sourceParent);
    // A stop asked for ends the copying here (logged).
    bool StoppedBeforeNextFile() const;
    static unsigned int BackupThreadProc(void* param);
    static unsigned int UpdateThreadProc(void* param);
    void StartWorker(HThread::ThreadRoutine routine);
    static int64_t DialogProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    std::shared_ptr<gui::Image> LoadPicture(int id) const;
    void SetHover(bool& flag, bool hover, const gui::Rect& rect);

    std::atomic<gui::WindowHandle> m_hWnd{0};
    std::atomic<UpdateWindowState> m_state{kStateBackup};
    std::atomic<int> m_nTotal{1};
    std::atomic<int> m_nDone{0};
    std::atomic<int> m_nShownPercent{0};
    std::chrono::steady_clock::time_point m_lastRepaint;
    std::chrono::steady_clock::time_point m_lastChange;
    mutable std::mutex m_failedLock;
    std::vector<std::string> m_failedFiles;
    PackageCheck m_check;
    UpdateJournal m_journal;
    std::vector<PluginWork> m_pluginWork;
    std::atomic<bool> m_bStopRequested{false};
    std::mutex m_workerLock;
    std::vector<HThread::Handle> m_workers;

    // The window's thread alone touches what follows.
    std::shared_ptr<gui::Image> m_pImgBackground;
    std::shared_ptr<gui::Image> m_pImgClose;
    std::shared_ptr<gui::Image> m_pImgCloseHot;
    std::shared_ptr<gui::Image> m_pImgBanner;
    std::shared_ptr<gui::Image> m_pImgCancel;
    std::shared_ptr<gui::Image> m_pImgRetry;
    std::shared_ptr<gui::Image> m_pImgButtonHot;
    std::shared_ptr<gui::Image> m_pImgBarHead;
    std::shared_ptr<gui::Image> m_pImgBarFill;
    std::shared_ptr<gui::Image> m_pImgBarTrack;
    int m_droppedPicture = 0;
    std::shared_ptr<gui::Image> m_pIconBig;
    std::shared_ptr<gui::Image> m_pIconSmall;
    std::shared_ptr<gui::Font> m_pFont12;
    std::shared_ptr<gui::Font> m_pFont13;
    std::shared_ptr<gui::Font> m_pFont14;
    gui::TextFormat m_fmtCenter;
    gui::TextFormat m_fmtNear;
    gui::TextFormat m_fmtWrap;
    int m_nHintFontHeight = 0;
    gui::Point m_ptLastDown;
    gui::Size m_szWindow;
    gui::Rect m_rcClose;
    gui::Rect m_rcDrag;
    gui::Rect m_rcTitle;
    gui::Rect m_rcCancel;
    gui::Rect m_rcRetry;
    gui::Rect m_rcHint;
    gui::Rect m_rcProgress;
    bool m_bRetryHover = false;
    bool m_bCancelHover = false;
};

// Copies one file (or makes the parent of one folder) of the package into
// the installation through the journal.
bool SoftUpdateCopyFile(const std::string& destination, const std::string& source, UpdateJournal& journal,
                        const PackageCheck& check);
