// KeldoVersion: installs a pending update of the shell and its plug-ins in
// its own small window. Exit codes (8 bits here: -1 arrives as 255):
//    0  the window ran and closed, whatever the outcome
//   -1  the program folder cannot be used as a narrow path (after a box),
//       or the command line is empty
//   -2  another update runs ("KELDO_VELL_UPDATE_MUTEX_NAME" is held), or an
//       exception left the window
//   -3  an exception while the process-wide state was made
#include <exception>
#include <string>

#include "KeldoVersion/src/DlgMain.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/UpdateJournal.h"
#include "platform/DesktopDialog.h"
#include "platform/NamedMutex.h"
#include "platform/gui/Resources.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kKeldoVersionSource = "src/KeldoVersion";
const char* const kMutexName = "KELDO_VELL_UPDATE_MUTEX_NAME";
const char16_t* const kBoxCaption = u"Keldo Vell Update";
const char16_t* const kBadPathText =
    u"The path name cannot contain non-English characters.\n"
    u"Use another path that contains only English characters.\n"
    u"Click OK to exit.";

constexpr int kExitUnusable = -1;
constexpr int kExitAlreadyRunning = -2;
constexpr int kExitNoState = -3;

// The folder's name must stay the same bytes as a narrow path: text that
// is no UTF-8 cannot be shown or written back.
bool IsUsableProgramDir(const std::string& folder) {
    return IsUtf8Text(folder) && CanConvertToGbk(SysToWide(folder));
}

// The unpacked PDF tools of the installation go; the data conversion lays
// them out again after the backup.
void DeleteXpdf(const std::string& install) {
    try {
        const std::string zip = install + "xpdf.zip";
        if (HFile::IsFileExist(zip) && !HFileEx::DeletePath(zip))
            Log::Write(Log::kInfo, kKeldoVersionSource, __LINE__, "Delete xpdf file [%s] fail", zip.c_str());
        const std::string folder = install + "xpdf";
        if (HFile::IsDirExist(folder) && !HFileEx::DeletePath(folder))
            Log::Write(Log::kInfo, kKeldoVersionSource, __LINE__, "Delete xpdf folder [%s] fail", folder.c_str());
    } catch (...) {
        Log::Write(Log::kInfo, kKeldoVersionSource, __LINE__, "delete xpdf throw exception");
    }
}

// The command line as the system hands it over: the arguments joined by
// blanks.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // 1.
    DlgMain::RegisterWindowClass();
    // 2. One update at a time. When no handle can be had at all (logged),
    // the run goes on as the only one it can know of.
    plat::NamedMutex mutex;
    bool existed = false;
    if (mutex.Create(kMutexName, &existed) && existed) {
        mutex.Close();
        return kExitAlreadyRunning;
    }
    // 3.
    GlobalFun* global = nullptr;
    try {
        global = GlobalFun::GetInstance();
    } catch (...) {
        mutex.Close();
        return kExitNoState;
    }
    // 4.
    if (!IsUsableProgramDir(global->GetProgramDir())) {
        plat::GetDesktopDialog().ShowMessage(kBoxCaption, kBadPathText, plat::kMbOk | plat::kMbIconInformation,
                                             plat::kInfinite);
        mutex.Close();
        return kExitUnusable;
    }
    // 5.
    const std::string install = global->GetInstallDir();
    Log::Init(install + "log/", "KeldoVersion", "system.log");
    global->SetModuleInstance(gui::GetProgramInstance());
    // A run that was killed halfway is undone before anything else touches
    // the installation.
    if (!UpdateJournal::RecoverLeftOver(install))
        Log::Write(Log::kError, kKeldoVersionSource, __LINE__, "SoftUpdate: the journal of a killed run is left");
    // 6.
    DeleteXpdf(install);
    // 7.
    std::string line = CommandLine(argc, argv);
    StrTrim(line);
    if (line.empty()) {
        mutex.Close();
        return kExitUnusable;
    }
    // 8. The window ends at once when told to; a worker still running stops
    // between two files and undoes what it changed before the process ends.
    try {
        DlgMain dialog;
        dialog.DoModal();
        dialog.RequestStop();
        dialog.WaitForWorkers();
    } catch (const std::exception& e) {
        Log::Write(Log::kError, kKeldoVersionSource, __LINE__, "SoftUpdate: the window ended with [%s]", e.what());
        mutex.Close();
        return kExitAlreadyRunning;
    } catch (...) {
        Log::Write(Log::kError, kKeldoVersionSource, __LINE__, "SoftUpdate: the window ended with an exception");
        mutex.Close();
        return kExitAlreadyRunning;
    }
    mutex.Close();
    return 0;
}
