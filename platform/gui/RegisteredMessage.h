// Registered window messages: numbers from 0xC000 up that a name stands
// for, handed out once per process (the same name, in any letter case,
// always gives the same number), so that windows of every thread agree on
// them. The tray icons send "TaskbarCreated" when a tray appears
// (NotifyIcon.h).
#pragma once

#include <cstdint>

#include "utils/core/StdString.h"

namespace gui {

constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// The number of the name; 0 for an empty name or when all 0x4000 numbers
// are taken. Any thread may call it.
uint32_t RegisterWindowMessage(const StdString& name);

}  // namespace gui
