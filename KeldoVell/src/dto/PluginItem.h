// One plug-in in the store's lists: its record under a lock of its own.
// Every change and every copy out is made under that lock; readers take a
// copy (GetInfo) and work on it. A change of the task state is told to the
// store's notify window (WM_COPYDATA 1225 with the id) after the lock is
// released, so the window may read the item while it handles it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "KeldoVell/src/dto/PluginInfo.h"
#include "platform/MessageEndpoint.h"
#include "utils/core/StdString.h"

class GlobalFun;

class PluginItem {
public:
    // The copy-data code of the notification.
    static constexpr uint64_t kStatusNotifyCode = 1225;

    // notifyWindow: the store's notify window, read at each notification
    // (0: none); it must outlive the item.
    PluginItem(const PluginInfo& info, const std::atomic<plat::WindowHandle>* notifyWindow);
    PluginItem(const PluginItem&) = delete;
    PluginItem& operator=(const PluginItem&) = delete;

    PluginInfo GetInfo() const;
    void SetInfo(const PluginInfo& info);
    std::string GetId() const;
    int GetTaskState() const;
    // Codes 0, 3, 4, 5, 7 and 8 give the states 0, 6, 4, 5, 7 and 8 (other
    // codes leave the state); the notification follows every call.
    void SetTaskState(int code);
    // hide, and status "noadd" when hidden, else "added".
    void SetHidden(bool hidden);
    // needdownload false and the system item's path.
    void SetInstalled(const std::string& path);
    void SetErrorText(const std::string& text);
    void SetRestart(bool restart);
    void SetVersion(const std::string& version);
    // "downloading" in state 0, "doingtask" in state 7, else status.
    std::string GetStatusText() const;

    // --- the plug-in manager's fragment of this plug-in (texts of the
    // shell's bundle from texts) ---
    static constexpr const char16_t* kFailColour = u"#ed6d1f";
    // The status text, its colour (empty: the list's), the button's text
    // and its picture ("url(img/...) no-repeat;") of the task state.
    void GetPresentation(const GlobalFun& texts, StdString& statusText, StdString& colour, StdString& buttonText,
                         StdString& buttonImage) const;
    // The tooltip of the button: what it will do; empty while a task runs.
    StdString GetTipText(const GlobalFun& texts) const;
    // The plug-in's element of the list, highlighted when its id is
    // highlightId. The catalogue's texts go in escaped for their places, so
    // that no entry adds elements, styles or links to the window.
    StdString BuildItemHtml(const GlobalFun& texts, const std::string& highlightId) const;

    // How outside text goes into the toolkit's markup: as an element's text
    // (the list's parser escapes lone ampersands itself, and its texts are
    // unescaped once more) and as a quoted attribute value.
    static StdString MarkupText(const StdString& text);
    static StdString MarkupAttribute(const StdString& text);
    // A picture path of the skin folder: letters, digits, "_", "-", ".",
    // "/", relative, without "..".
    static bool IsPlainPicturePath(const std::string& path);

private:
    mutable std::recursive_mutex m_lock;
    PluginInfo m_info;
    const std::atomic<plat::WindowHandle>* m_notifyWindow;
};
