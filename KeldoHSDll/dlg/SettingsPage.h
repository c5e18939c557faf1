// What the exports of the settings library ask of one settings page. The
// pages are windows (CTempleteDlgBase and its subclasses), built in the
// page library libKeldoHSDllPage.so, which the settings library loads the
// first time a page needs a window: the server loads the settings library
// as well and never loads X.
#pragma once

#include <set>

#include "platform/MessageEndpoint.h"
#include "utils/core/StdString.h"

class SettingsPage {
public:
    virtual ~SettingsPage() = default;

    // The page's window exists.
    virtual bool IsCreated() const = 0;
    // Creates the window as a child of parent (hidden, the template's
    // size), runs the dialog initialisation and marks the page created;
    // false when no window could be made.
    virtual bool CreatePage(plat::WindowHandle parent) = 0;
    // Moves and sizes the window (in its parent's client coordinates) and
    // repaints it.
    virtual void MovePage(int x, int y, int width, int height) = 0;
    // Shown or hidden, and painted now.
    virtual void ShowPage(bool show) = 0;
    // Destroys the window; the page is no longer created.
    virtual void DestroyPage() = 0;
    // The dialog initialisation again: the values come afresh from the files.
    virtual void InitDialog() = 0;
    virtual void ArrangeControls() = 0;
    virtual void SetInitialFocus() = 0;
    virtual void AppendPaths(const std::set<StdString>& folders) = 0;
    // The page's state into the configuration record (before a save).
    virtual void CollectToStore() = 0;
};

// The page library's one entry: a new page of the registered class name,
// null for a class it does not know.
using CreateSettingsPageFunc = SettingsPage* (*)(const char* className);
