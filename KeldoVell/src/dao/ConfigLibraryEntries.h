// The entry points of a configuration library (a plug-in library with
// settings pages of its own, KeldoHSDll among them) as the shell looks them
// up by name, and as such a library defines them: one header for both
// sides, so a library that defines an entry with other types fails to build
// (KeldoHSDll checks each of its exports against these).
//
// Narrow texts are the library's GBK text (page names, folder lists) or
// system text (folders, times); a text passed by reference is not changed.
// Window handles are the window layer's 32-bit handles.
#pragma once

#include <string>
#include <vector>

#include "platform/MessageEndpoint.h"

// Every library: its pages and their windows.
using InitResourceFunc = void (*)(const char* folder);
// A new list of page names; the caller deletes it.
using GetInterfaceListFunc = std::vector<std::string>* (*)();
// Page name, parent window, left, top, right, bottom in the parent's client
// coordinates.
using ShowDlgFunc = void (*)(const std::string& page, plat::WindowHandle parent, int left, int top, int right,
                             int bottom);
using HideDlgFunc = void (*)(const std::string& page);
using SetWindowDestoryFunc = void (*)(const std::string& page);
using OnDlgDestroyFunc = void (*)();
using RefreshDataFunc = void (*)(const std::string& page);
using SaveConfigFunc = void (*)();
using IsNeedRestartFunc = bool (*)();
// Optional entries of other configuration libraries (KeldoHSDll has neither).
using LoadConfigFunc = void (*)(void* module);
using InitServerIpAndPortFunc = void (*)(const char* host, int port);

// KeldoHSDll's own entries.
// The information text into the buffer (no terminating zero); its length,
// 0 when it does not fit.
using GetInforFunc = int (*)(char* buffer, int size);
// The last upgrade and push times, as the server gave them.
using SaveUpgradeAndPushTimeFunc = void (*)(std::string lastUpgrade, std::string lastPush);
// Page name, folders each ended by a line feed (GBK), parent window.
using SetPathDataFunc = void (*)(const std::string& page, const std::string& folders, plat::WindowHandle parent);
using SaveClearDocConfigFunc = void (*)(bool clear);
