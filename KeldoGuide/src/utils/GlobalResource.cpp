/*
 * Turns the command line the shell passed into the guide's settings, then opens the log and loads
 * the texts. BuildCommandLine rejoins argv into one line that Init takes apart again, from its end
 * for the window and language and from its quotes for the program path. The later steps of Init
 * build on the folder and language found first, so their order matters.
 */
#include "KeldoGuide/src/utils/GlobalResource.h"

#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kGlobalResourceSource[] = "src/utils/GlobalResource.cpp";
const char kLogModule[] = "Guide";

// The decimal number a text starts with (blanks and a sign before it
// allowed), 0 when it starts with none; window handles are positive.
plat::WindowHandle ParseWindow(const StdString& text) {
    const int value = StrToInt(SysText(text));
    return value > 0 ? static_cast<plat::WindowHandle>(value) : 0;
}
}  // namespace

GuideGlobalResource* GuideGlobalResource::GetInstance() {
    return Singleton<GuideGlobalResource>::GetInstance();
}

// The arguments go in without quotes and Init splits at blanks counted from the end, so the last
// two must hold no blank themselves.
StdString GuideGlobalResource::BuildCommandLine(const std::vector<std::string>& argv) {
    if (argv.empty()) return StdString();
    StdString line(u"\"");
    line.Append(SysToWide(argv[0]));
    line.Append(u"\"");
    for (size_t i = 1; i < argv.size(); ++i) {
        line.Append(u" ");
        line.Append(SysToWide(argv[i]));
    }
    return line;
}

void GuideGlobalResource::Init(const StdString& commandLine) {
    // 1. The shell's window after the last blank, the language between the
    // last two.
    const int last = commandLine.ReverseFind(StdString(u" "));
    // In a line ending in "tok en_us 1234", last is the blank before 1234 and before the one ahead
    // of en_us, so the window is 1234. A part that is not found leaves its field at the default.
    if (last >= 1) {
        m_hVellWnd = ParseWindow(commandLine.SubString(last + 1));
        const int before = commandLine.ReverseFind(StdString(u" "), last - 1);
        if (before >= 1) {
            StdString language = commandLine.SubString(before + 1, last - before - 1);
            language.Trim();
            // Any other language given counts as en_us.
            m_strLanguage = SysText(language) == "zh_cn" ? "zh_cn" : "en_us";
        }
    }
    // 2. The program folder from the quoted path.
    std::string path;
    const int open = commandLine.Find(u'"');
    if (open >= 0) {
        const int close = commandLine.Find(u'"', open + 1);
        if (close > open) path = HFile::ToSlashPath(SysText(commandLine.SubString(open + 1, close - open - 1)));
    }
    const size_t slash = path.rfind('/');
    // The slash stays, so file names can be appended directly: /opt/guide/app gives /opt/guide/.
    m_strProgramDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // 3.
    Log::Init(m_strProgramDir + "log/", kLogModule, "system.log");
    // 4.
    LoadTexts();
}

void GuideGlobalResource::LoadTexts() {
    const std::string file = GetResourceFile();
    // A missing file is only logged; loading goes on with the shared texts below.
    if (!HFile::IsFileExist(file))
        Log::Write(Log::kError, kGlobalResourceSource, __LINE__, "GetResourceFile, resource file:[%s] is not exist.",
                   file.c_str());
    m_mapTexts = LoadProperties(file);
    MergeProperties(m_strProgramDir + "appearance/publicinterface.properties", m_mapTexts);
}

StdString GuideGlobalResource::GetText(const StdString& key) const {
    auto it = m_mapTexts.find(key);
    return it == m_mapTexts.end() ? StdString() : it->second;
}

std::string GuideGlobalResource::GetResourceFile() const {
    return m_strProgramDir + (m_strLanguage == "zh_cn" ? "tray_zh_cn.properties" : "tray_en_us.properties");
}
