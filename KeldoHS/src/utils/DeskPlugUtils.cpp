#include "utils/DeskPlugUtils.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Module.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kDeskPlugUtilsSource = "src/utils/DeskPlugUtils";
// The shell's and the desktop's texts are short.
constexpr int kTextCapacity = 32;
}  // namespace

bool DeskPlugUtils::ReadText(const plat::Module& module, const char* entry, StdString* text, int capacity,
                             bool roomForNul) {
    DeskPlugTextEntry get = module.Get<DeskPlugTextEntry>(entry);
    if (!get) return false;
    capacity = capacity < 1 ? 1 : capacity > 1024 ? 1024 : capacity;
    const int bytes = roomForNul ? capacity + 1 : capacity;
    std::string buffer(static_cast<size_t>(bytes), '\0');
    int count = get(&buffer[0], capacity);
    // A count outside the buffer reads no further than the buffer does; a
    // buffer without its own NUL keeps one byte for it.
    if (count < 0) count = 0;
    if (count > bytes - 1) count = bytes - 1;
    buffer.resize(static_cast<size_t>(count));
    // The text ends at the count, or at a NUL the library wrote before it.
    buffer.resize(strnlen(buffer.c_str(), buffer.size()));
    *text = StdString(GbkToWString(buffer));
    return true;
}

bool DeskPlugUtils::IsYes(const StdString& text) {
    return text.IsEmpty() || TrimmedCopy(text) == u"1";
}

bool DeskPlugUtils::Ask(const plat::Module& module, const char* entry, const char* missingLine, bool roomForNul) {
    StdString text;
    if (!ReadText(module, entry, &text, kTextCapacity, roomForNul)) {
        Log::Write(Log::kError, kDeskPlugUtilsSource, __LINE__, missingLine, errno);
        return true;
    }
    return IsYes(text);
}

bool DeskPlugUtils::GetExitDefaultTypes(const plat::Module& module) {
    return Ask(module, "GetExitDefaultTypes", "[GetExitDefaultType] failed, LastError is [%d]");
}

bool DeskPlugUtils::GetBerths(const plat::Module& module) {
    return Ask(module, "GetBerths", "[GetBerth] failed, LastError is [%d]");
}

bool DeskPlugUtils::GetForwardBerths(const plat::Module& module) {
    return Ask(module, "GetForwardBerths", "[GetForwardBerths] failed, LastError is [%d]");
}

bool DeskPlugUtils::IsExitConfirmEnabled(const plat::Module& module) {
    return Ask(module, "GetExitPopConfirmDlgs", "[GetExitPopConfirmDlgs] failed, LastError is [%d]", true);
}

bool DeskPlugUtils::IsForwardBerthsEnabled(const plat::Module& module) {
    return Ask(module, "GetForwardBerths", "[GetForwardBerths] failed, LastError is [%d]", true);
}
