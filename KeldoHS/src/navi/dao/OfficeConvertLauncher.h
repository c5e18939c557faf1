// Starts KeldoMsOffice for one Office document and waits for it. The
// converter runs at idle priority in a session of its own, so that it and
// the office suite it starts can be ended as one group: after the time-out,
// or when the server stops. At most two conversions run at once; further
// callers wait for a free place.
#pragma once

#include <string>

#include "utils/core/StdString.h"

// Word, spreadsheet and presentation extensions (lower-case).
bool IsOfficeExtension(const StdString& ext);
// The Office extensions and "zip".
bool IsOfficeOrZipExtension(const StdString& ext);
// True when a's last-write time is later than b's.
bool IsFileNewer(const std::string& a, const std::string& b);

// The converter's verb for the extension; empty when it has none.
StdString GetOfficeConvertVerb(const StdString& ext);

// True when KeldoMsOffice was started (and has ended, or was ended at the
// time-out); false for an extension without verb, when it could not be
// started, or when the server stopped before a place came free.
bool OfficeConvertLauncher(const StdString& ext, const StdString& source, const StdString& output,
                           const StdString& outputType);

namespace office_convert {
// How long one conversion may run.
constexpr int kTimeoutMs = 180 * 1000;
// Conversions that may run at the same time.
constexpr int kMaxRunning = 2;
// Ends every running converter's group and sends the callers still waiting
// for a place away; later calls run again.
void StopAll();
// Callers waiting for a place.
int CountWaiting();
// Tests shorten the time-out (0 puts the default back).
void SetTimeoutForTest(int ms);
}  // namespace office_convert
