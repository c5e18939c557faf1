// The hand-over of a page's download request to the download assistant
// KeldoWisp, shared by the two script objects (KeldoActive and
// npKeldoNpapi): the request text goes to a fixed file in the user's
// private runtime folder, the assistant is started with that file, the
// hand-over waits for the assistant's window, judges the start by the exit
// code and brings the assistant's browser frame to the front. The request
// text itself is never read or checked.
#pragma once

#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/MessageEndpoint.h"
#include "utils/core/StdString.h"

// Where the registration and the assistant write the assistant's path and
// version, under the current user.
extern const char16_t* const kKeldoVellKey;  // "Software\Keldo\KeldoVell"
extern const char16_t* const kDownloadExePathValue;  // "downloadexe_path"
extern const char16_t* const kKeldoWispVersionValue;  // "keldowisp_version"

// The frame message the assistant's browser frames answer by coming to the
// front.
constexpr uint32_t WISP_MSG_FRAME_FRONT = 2327;

// The value as narrow system text, read afresh from the user's registry
// store; empty when the key or the value is missing or the value is longer
// than 4096 bytes.
std::string ReadRegistryString(const StdString& key, const StdString& valueName);
// A path that names an existing regular file (a folder does not count).
bool FileExists(const std::string& path);
// The fall-back open when the assistant cannot be started: the desktop
// starts the program with the request file in the program's folder; when it
// knows no way to (no association, no access) the user is offered the
// desktop's choice of program. The desktop's answer.
int OpenFileWithShell(const std::string& programPath, const std::string& parameters);
// The folder the fall-back open runs in: the program path without its
// trailing separators, up to and including its last "/" or "\"; empty when
// there is none or the only one is the first character.
std::string ShellOpenFolder(const std::string& programPath);

// The private folder the request files go to: the user's runtime folder of
// the window endpoints (mode 0700, owner checked), with a final "/"; empty
// when it cannot be had safely.
std::string GetRequestFolder();
// The request text as the assistant reads it: GBK (a character GBK lacks
// becomes the code page's default character), each line feed written as
// carriage return and line feed, no header and no byte-order mark.
std::string RequestFileBytes(const std::u16string& text);

// One of the five page methods that hand a request over.
struct HandoverMethod {
    const char* tempFileName;       // in the request folder
    std::vector<std::string> tail;  // arguments after the request file
    int pauseMs;                    // before the file is written
};
// KeldoActive's LaunchDownLoadExe and ClickLanunchExe, which differ only in
// their result texts.
extern const HandoverMethod kActiveSingleMethod;
extern const HandoverMethod kActiveBatchMethod;   // KeldoActive ClickLanunchExeForBatch
extern const HandoverMethod kNpapiClickMethod;    // npKeldoNpapi ClickLanunchExe
extern const HandoverMethod kNpapiBatchMethod;    // npKeldoNpapi ClickLanunchExeForBatch

// What the hand-over waits for and looks at, behind one seam, so that tests
// drive the polls without real time.
class HandoverWaits {
public:
    virtual ~HandoverWaits() = default;
    virtual void Pause(int ms);
    // True once the process has ended, after waiting up to ms for it.
    virtual bool WaitForExit(plat::ChildProcess& process, int ms);
    // The assistant's main window (class "KeldoWisp"), 0 when there is none.
    virtual plat::WindowHandle FindAssistantWindow();
};
HandoverWaits& GetHandoverWaits();
// Not owned; null restores the real waits.
void SetHandoverWaits(HandoverWaits* waits);

// Runs the hand-over of one request text; true for the method's success
// result. The assistant's path is read from the registry on every call.
bool HandOverToAssistant(const HandoverMethod& method, const std::u16string& text);
