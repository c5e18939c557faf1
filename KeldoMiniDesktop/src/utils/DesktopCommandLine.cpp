#include "KeldoMiniDesktop/src/utils/DesktopCommandLine.h"

#include "utils/core/StringConvert.h"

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
    const StdString before = TrimmedCopy(text.SubString(0, at));
    const int blank = before.ReverseFind(u' ');
    if (blank > 0) line.parentWnd = static_cast<uint32_t>(before.SubString(blank + 1).ToInt(0));
    // 3. The character after the token is skipped, whatever it is.
    const int restStart = at + token.Length() + 1;
    const StdString rest = restStart < text.Length() ? text.SubString(restStart) : StdString();
    // 4. The host runs to the first carriage return.
    const int firstCr = rest.Find(u'\r');
    if (firstCr < 0) return line;
    line.valid = true;
    line.host = TrimmedCopy(rest.SubString(0, firstCr));
    // 5. The port runs to the next carriage return; without one, or with an
    // empty field, everything after the first carriage return is the port.
    const StdString afterHost = rest.SubString(firstCr + 1);
    const int secondCr = afterHost.Find(u'\r');
    const StdString portField = secondCr < 0 ? StdString() : TrimmedCopy(afterHost.SubString(0, secondCr));
    if (portField.IsEmpty()) {
        line.portText = TrimmedCopy(afterHost);
    } else {
        line.portText = portField;
        // 6. The convert field and the user name after it.
        const StdString tail = TrimmedCopy(afterHost.SubString(secondCr + 1));
        const int thirdCr = tail.Find(u'\r');
        const StdString convert = TrimmedCopy(thirdCr < 0 ? tail : tail.SubString(0, thirdCr));
        if (thirdCr >= 0) line.userName = TrimmedCopy(tail.SubString(thirdCr + 1));
        line.convert = convert.EqualsIgnoreCase(u"convert");
    }
    line.port = line.portText.ToInt(0);
    return line;
}
