// Messages between the programs' windows (see MessageEndpoint.h for what a
// window is here). Post never blocks; Send and SendCopyData wait for the
// window's answer up to a time-out. Handle 0, a window that is gone or a
// peer of another user fail at once with a log line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/MessageEndpoint.h"

namespace plat {

constexpr int kDefaultSendTimeoutMs = 5000;

bool PostMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam);
// result receives the window's answer.
bool SendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam, int64_t* result = nullptr,
                 int timeoutMs = kDefaultSendTimeoutMs);
// A copy-data record: code (the message's wParam), dwData and the bytes,
// delivered exactly.
bool SendCopyData(WindowHandle window, uint64_t code, uint64_t dwData, const std::string& bytes,
                  int64_t* result = nullptr, int timeoutMs = kDefaultSendTimeoutMs);

// The newest window whose class name and title match (case-insensitive);
// a null pointer matches any. 0 when there is none.
WindowHandle FindWindow(const char16_t* className, const char16_t* title);
bool IsWindow(WindowHandle window);

}  // namespace plat
