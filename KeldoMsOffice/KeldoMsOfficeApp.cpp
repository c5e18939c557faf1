/*
 * Checks the command line, makes a working copy of the document, hands it to the Word, Excel or
 * PowerPoint converter and removes the copy afterwards. What a run leaves on disk is also noted in
 * two globals, so that the cleanup hook can remove it when the starter ends the run early. The
 * globals are set before the conversion and cleared after it, all while the WorkerStep is held.
 */
#include "KeldoMsOffice/KeldoMsOfficeApp.h"

#include <cstdio>

#include "KeldoMsOffice/dao/ExcelOperation.h"
#include "KeldoMsOffice/dao/OfficeSaveAs.h"
#include "KeldoMsOffice/dao/PPtOperation.h"
#include "KeldoMsOffice/dao/WordOperation.h"
#include "platform/ToolRunner.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HParentProcessExitMonitorThread.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kKeldoMsOfficeAppSource = "KeldoMsOffice/KeldoMsOfficeApp";

// Changes ASCII letters only, so the other bytes of a multi-byte text pass unchanged and the
// locale plays no part.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What a run leaves until its end: the working copy and the scratch
// folder, removed also when the starter ends the run early. Both are read
// and written under the run's plat::WorkerStep, which the end takes.
std::string g_leftCopy, g_leftWork;

// An empty string means nothing is noted, so the hook has no effect before the names are set or
// after they are cleared.
void RemoveLeftovers() {
    if (!g_leftWork.empty()) HFileEx::DeletePath(g_leftWork);
    if (!g_leftCopy.empty()) std::remove(g_leftCopy.c_str());
}
}  // namespace

namespace keldo_ms_office {

// With source "/in/report.v2.doc", output "/out/view.html" and time 1700000000000 the copy is
// "/out/report.v21700000000000.doc": only the last dot splits the name. Both slash kinds count as
// separators.
bool GetCopyFilePath(std::string& source, const std::string& output) {
    const size_t slash = source.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot at 0, as in ".doc", leaves no stem, so it is refused like a name without a dot.
    if (dot == std::string::npos || dot == 0) return false;
    const size_t outSlash = output.find_last_of("\\/");
    const std::string folder = outSlash == std::string::npos ? output : output.substr(0, outSlash);
    const std::string copy = folder + "/" + name.substr(0, dot) + SysText(GetTimeMillisText()) + name.substr(dot);
    if (!HFile::CopyFile(source, copy))
        Log::Write(Log::kInfo, kKeldoMsOfficeAppSource, __LINE__, "CKeldoMsOfficeApp::GetCopyFilePath HCopyFile Failed!");
    // From here the caller's path names the copy, so the removal at the end of Run hits the copy
    // and not the user's document.
    source = copy;
    return true;
}

void Run(const std::vector<std::string>& items) {
    if (items.size() < 2) return;
    const std::string programPath = HFile::ToSlashPath(items[0]);
    const size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return;
    Log::Init(programPath.substr(0, slash + 1) + "log/", "KeldoMsOffice", "system.log");
    Log::Write(Log::kInfo, kKeldoMsOfficeAppSource, __LINE__, "HParentProcessExitMonitorThread::Init finished");
    const std::string verb = Lower(items[1]);
    // The verb and the item count are checked before the hook is set or a document is touched, so
    // a wrong call leaves only log lines.
    if (verb != "wordsaveas" && verb != "excelsaveas" && verb != "pptsaveas") return;
    if (items.size() != 5) return;
    std::string path = items[2];
    const std::string& output = items[3];
    // Held while the run works on its files: an end of the starter cleans
    // up only while a suite runs or once the run is over.
    plat::WorkerStep run;
    // Registered before the copy is made, while both names are still empty.
    HParentProcessExitMonitorThread::SetExitCleanup(RemoveLeftovers);
    const bool copied = GetCopyFilePath(path, output);
    if (copied) g_leftCopy = path;
    // The folder follows from the output path alone, so it can be noted before the conversion
    // starts.
    g_leftWork = OfficeSaveAs::WorkFolderOf(output);
    // Lower case is needed because ExcelOperation compares the type exactly; "HTML" would
    // otherwise miss the "html" branch.
    const std::string type = Lower(items[4]);
    bool converted;
    if (verb == "excelsaveas")
        converted = ExcelOperation::SaveAs(path, output, type);
    else if (verb == "pptsaveas")
        converted = PPtOperation::SaveAs(path, output, type);
    else
        converted = WordOperation::SaveAs(path, output, type);
    Log::Write(Log::kInfo, kKeldoMsOfficeAppSource, __LINE__, "officepath is %s, savePath is %s%s", path.c_str(), output.c_str(),
               converted ? "" : " (failed)");
    // The test on copied matters: when no copy was named, path is still the user's source and must
    // not be deleted.
    if (copied && std::remove(path.c_str()) != 0)
        Log::Write(Log::kError, kKeldoMsOfficeAppSource, __LINE__, "MsOffice: remove file error!");
    // Cleared while the WorkerStep is still held, so a cleanup that comes after the run finds
    // nothing to remove.
    g_leftCopy.clear();
    g_leftWork.clear();
}

}  // namespace keldo_ms_office
