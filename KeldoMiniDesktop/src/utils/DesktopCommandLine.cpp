#include "KeldoMiniDesktop/src/utils/DesktopCommandLine.h"

#include "utils/core/StringConvert.h"

namespace {
StdString Trimmed(StdString text) {
    text.Trim();
    return text;
}
}  // namespace

StdString DesktopCommandLine::Join(const std::vector<std::string>& argv) {
    StdString text;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) text.Append(u" ");
        text.Append(SysToWide(argv[i]));
    }
    return text;
}

DesktopCommandLine DesktopCommandLine::Parse(const StdString& text, const StdString& token) {
    DesktopCommandLine line;
    // 1. The token's first occurrence is the anchor.
    const int at = token.IsEmpty() ? -1 : text.Find(token);
    if (at < 0) return line;
    // 2. The shell's window: the number after the last blank before it.
    const StdString before = Trimmed(text.SubString(0, at));
    const int blank = before.ReverseFind(u' ');
    if (blank > 0) line.parentWnd = static_cast<uint32_t>(before.SubString(blank + 1).ToInt(0));
    // 3. The character after the token is skipped, whatever it is.
    const int restStart = at + token.Length() + 1;
    const StdString rest = restStart < text.Length() ? text.SubString(restStart) : StdString();
    // 4. The host runs to the first carriage return.
    const int firstCr = rest.Find(u'\r');
    if (firstCr < 0) return line;
    line.valid = true;
    line.host = Trimmed(rest.SubString(0, firstCr));
    // 5. The port runs to the next carriage return; without one, or with an
    // empty field, everything after the first carriage return is the port.
    const StdString afterHost = rest.SubString(firstCr + 1);
    const int secondCr = afterHost.Find(u'\r');
    const StdString portField = secondCr < 0 ? StdString() : Trimmed(afterHost.SubString(0, secondCr));
    if (portField.IsEmpty()) {
        line.portText = Trimmed(afterHost);
    } else {
        line.portText = portField;
        // 6. The convert field and the user name after it.
        const StdString tail = Trimmed(afterHost.SubString(secondCr + 1));
        const int thirdCr = tail.Find(u'\r');
        const StdString convert = Trimmed(thirdCr < 0 ? tail : tail.SubString(0, thirdCr));
        if (thirdCr >= 0) line.userName = Trimmed(tail.SubString(thirdCr + 1));
        line.convert = convert.EqualsIgnoreCase(u"convert");
    }
    line.port = line.portText.ToInt(0);
    return line;
}
