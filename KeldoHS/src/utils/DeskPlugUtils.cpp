#include "utils/DeskPlugUtils.h"

#include <cerrno>

#include "platform/Module.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kDeskPlugUtilsSource = "src/utils/DeskPlugUtils";
// The caller's buffer: a count of 32 or more leaves no room for the NUL.
constexpr int kTextBufferSize = 32;
}  // namespace

bool DeskPlugUtils::ReadText(const plat::Module& module, const char* entry, StdString* text) {
    DeskPlugTextEntry get = module.Get<DeskPlugTextEntry>(entry);
    if (!get) return false;
    char buffer[kTextBufferSize] = {};
    int count = get(buffer, kTextBufferSize);
    // A count outside the buffer reads no further than the buffer does.
    if (count < 0) count = 0;
    if (count >= kTextBufferSize) count = kTextBufferSize - 1;
    buffer[count] = '\0';
    *text = StdString(GbkToWString(std::string(buffer)));
    return true;
}

bool DeskPlugUtils::IsYes(const StdString& text) {
    return text.IsEmpty() || TrimmedCopy(text) == u"1";
}

bool DeskPlugUtils::Ask(const plat::Module& module, const char* entry, const char* missingLine) {
    StdString text;
    if (!ReadText(module, entry, &text)) {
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
