// The check of the portal's login address, once a start: a thread of its
// own fetches the portal URL document (downloadLoginUrl of
// appearance/support.ini, through the account's proxy), takes the url of
// its root's first element and, when that differs from the login address
// in use other than in letter case, posts 5025 to the main window, which
// warns the user. Nothing is written back; every failure ends the check
// with its log line only.
//
// The document comes from outside: its body is read up to its
// Content-Length and at most kMaxDocumentBytes (more ends the check), and
// parsed within the bounds every XML document of the system keeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/gui/GuiTypes.h"
#include "utils/task/HThread.h"

class DlgMain;

// The largest portal URL document that is read.
constexpr size_t kMaxDocumentBytes = size_t(1) << 20;

// Starts CheckSupportUrl for the dialog's window on a thread of its own;
// its handle (null, with "Create check support thread failed: %s" logged,
// when the thread cannot be made). The dialog does not wait for it.
HThread::Handle StartSupportCheck(DlgMain* dlg);
// Makes a check still running give up at once (its transfer within 100
// ms), before its dialog goes and waits for it.
void StopSupportCheck();

// The check itself; stop (may be null) ends a transfer under way.
void CheckSupportUrl(gui::WindowHandle mainWindow, const std::atomic<bool>* stop);
// The document at the address into body; false (logged) on any failure.
bool DownloadVelgateUrl(const std::string& address, std::string& body, const std::atomic<bool>* stop = nullptr);
// The url of the document's root's first element; empty (logged) when the
// body is empty or is no such document.
std::string ParseVelgateUrl(const std::string& body);
