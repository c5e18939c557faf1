// The engine of the shell's search box: the rows of its result window (two
// online searches, a summary row and at most five local hits), one worker
// that asks KeldoHS for the local hits of the current search key, the
// selected row, and opening a row the user chose.
//
// Threads: the result window's thread calls everything but the worker
// loop. The worker builds the list of a search while the online rows are
// shown and switches to it under the lock; the lock is held while the
// shown list is switched, drawn and walked. The worker sends 3041 and 3043
// to the result window without holding the lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/GuiTypes.h"
#include "utils/HSocket.h"
#include "utils/core/StdString.h"
#include "utils/task/HEvent.h"

class GlobalFun;
class SearchItemDto;
class SearchOptions;

// Messages to the result window.
constexpr uint32_t SEARCHBOX_MSG_ROWS_CHANGED = 3041;  // wParam: rows of a finished list, 0 when a search starts
constexpr uint32_t SEARCHBOX_MSG_ROW_OPENED = 3043;

class SearchItemDao {
public:
    using ItemList = std::vector<std::unique_ptr<SearchItemDto>>;

    // At most this many local hits become rows.
    static constexpr int kMaxLocalRows = 5;
    // How long Exit waits for the worker before it gives its request up.
    static constexpr int kExitWaitMs = 1000;

    static SearchItemDao* GetInstance();
    // One over the given record and options (tests make their own).
    SearchItemDao(const GlobalFun* global, SearchOptions* options);
    ~SearchItemDao();
    SearchItemDao(const SearchItemDao&) = delete;
    SearchItemDao& operator=(const SearchItemDao&) = delete;

    // The rows' resources and the worker's event; once, when the result
    // window is made.
    void Init();
    void SetHwnd(gui::WindowHandle hwnd);
    // The result window's rectangle (x, y, width, height in left, top,
    // right, bottom as a Rect of the screen); the online rows follow it.
    void SetFrame(const gui::Rect& frame);
    // Starts or restarts a search for the current search key.
    void StartSearch();
    void DrawItems(gui::Canvas& canvas);
    // True when the window must repaint.
    bool OnMouseMove(gui::Point client, gui::Point screen);
    void ClickAt(gui::Point client);
    void OpenSelected();
    bool SelectPrev();
    bool SelectNext();
    void SelectDefault();
    void SetLastPoint(gui::Point screen);
    int GetItemCount();
    // Empties the lists and ends the worker: told to stop, waited for
    // kExitWaitMs, then its request to the server given up and the worker
    // joined (a thread cannot be ended from outside here).
    void Exit();

    int GetSelectedIndex() const { return m_nSelected.load(); }
    int GetTotal() const { return m_nTotal.load(); }
    int GetLocalCount() const { return m_nLocalCount.load(); }
    bool IsSearching() const { return m_bSearching.load(); }
    // What the shown list holds, as the rows' kinds and texts, one a line
    // ("online LABEL", "summary TEXT", "local TITLE"); for tests and people.
    std::vector<std::string> DescribeRows();

    // The server's reply body names a result file of "userdata/" only as a
    // plain file name.
    static bool IsPlainFileName(const std::string& body);
    // The rows of a result document into list (appended); sets the total
    // and the local count. A document that does not parse: total 0.
    void ParseResultDocument(const std::string& text, ItemList& list);
    // The two online rows for the frame width into list.
    void AddOnlineRows(ItemList& list, int frameWidth) const;

private:
    enum class Shown { kNone, kDefault, kMain };

    ItemList* ShownList();
    void WorkerLoop();
    void LocalSearch(const StdString& key, ItemList& list);
    void AfterListChanged();
    void SendToWindow(uint32_t message, uint64_t wParam);
    int FrameWidth();

    const GlobalFun* m_pGlobal;
    SearchOptions* m_pOptions;
    ItemList m_mainList;
    ItemList m_defaultList;
    Shown m_eShown = Shown::kNone;
    gui::Rect m_rcFrame;
    gui::Rect m_rcSeparator;
    std::atomic<int> m_nLocalCount{0};
    std::atomic<int> m_nSelected{0};
    gui::Point m_ptLastClient{-10, -10};
    gui::Point m_ptLastScreen{-10, -10};
    StdString m_strLastKey;
    std::recursive_mutex m_lock;
    std::thread m_worker;
    std::unique_ptr<HEvent> m_pEvent;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bSearching{false};
    std::atomic<bool> m_bWorkerDone{false};
    std::atomic<gui::WindowHandle> m_hWnd{0};
    std::atomic<int> m_nTotal{0};
    // A second descriptor of the socket of the running request, so that
    // Exit can shut the connection down; -1 when none runs.
    std::mutex m_socketLock;
    int m_nRequestSocket = -1;
    std::unique_ptr<gui::Canvas> m_pMeasure;
};
