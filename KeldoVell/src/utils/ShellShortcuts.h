// The launchers that start the shell, kept in order: the user's menu entry
// and the system's (repaired at every start so that they start the running
// program), the desktop's (kept only where the user has one, and switched
// by the settings with its registry mark), the Quick Launch entries and
// the start with the session (the Run value, an autostart entry).
//
// A launcher is a Desktop Entry file "Keldo Vell.desktop" (the Windows
// shortcut's place): every value is escaped for its field, the command
// quoted by the Desktop Entry rules, so that no character of the program
// folder's name can add a key or change the command. Each is written whole
// and renamed over the old one, executable, so that desktops start it.
//
// Places (each with "/" at the end): the desktop folder
// (plat::GetDesktopFolder), the user's menu ($XDG_DATA_HOME/applications/,
// made when missing, as the Start menu always exists), the system's menu
// (applications/ of the first folder of $XDG_DATA_DIRS, skipped when it
// cannot be written), and the Quick Launch folders under the user's data
// folder, which a Linux desktop never has, so nothing goes there unless a
// person made them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class GlobalFun;

// One launcher of the program.
struct ShellLinkInfo {
    StdString m_strName;       // the file name without ".desktop": "Keldo Vell"
    StdString m_strTarget;     // the program: program folder + "KeldoVell"
    StdString m_strArguments;  // a command-line text after the program (Windows rules)
    StdString m_strIconFile;   // used only when the file exists
    StdString m_strDescription;
    StdString m_strWorkDir;    // the program folder
    // No field of a Desktop Entry holds these two: they are left out.
    uint16_t m_wHotKey = 0;
    int m_nIconIndex = 0;
    int m_nShowCmd = 1;
};

// The launcher of the running program (the record's program folder, else
// the folder of the program's own file).
ShellLinkInfo MakeShellLinkInfo(const GlobalFun& global);
// The Desktop Entry text of the launcher; false when the program cannot
// stand in an Exec key (an empty path, or one with "=").
bool BuildDesktopEntry(const ShellLinkInfo& info, std::string* text);
// Writes the launcher to the path (an existing file is replaced), mode
// 0755; false for an empty path, a program BuildDesktopEntry refuses or a
// file that cannot be written (logged).
bool WriteShellLink(const ShellLinkInfo& info, const std::string& path);

// The launcher's file name and its places.
extern const char* const kShellLinkName;  // "Keldo Vell"
extern const char* const kShellLinkFile;  // "Keldo Vell.desktop"
std::string GetDesktopLinkFolder();
std::string GetUserMenuFolder();
std::string GetSystemMenuFolder();
std::string GetQuickLaunchFolder();
std::string GetPinnedStartMenuFolder();  // "User Pinned/StartMenu/" below Quick Launch
// <user data folder>Tavrel/keldovell/userdata/quicklunch.xml.
std::string GetQuickLaunchStatePath();

// Whether the Quick Launch launcher exists (what the main dialog asks the
// repair to keep).
bool HasQuickLaunch();
// The desktop's launcher again where there is one, the system's and the
// user's menu entries, then the Quick Launch ones when asked.
void RepairShortcuts(bool createQuickLaunch);
void CreateQuickLaunch(const ShellLinkInfo& info);
void RemoveQuickLaunch();
// shortcuticon of quicklunch.xml: "1" or "0"; a missing file is made with
// "1" whatever was asked.
void SetQuickLaunchState(bool created);
// The desktop launcher of the old name ("KeldoVell.exe.desktop") becomes
// "Keldo Vell.desktop", or goes when both are there.
void RenameOldDesktopLink();
// 2824: the start with the session on (1) or off (anything else); nothing
// from the temporary folder; else ApplyAutoStart.
void SwitchAutoRun(bool on);
// 2825: the desktop launcher and its registry mark on (1) or off (0).
void SwitchDesktopShortcut(bool on, plat::RegistryStore& store = plat::RegistryStore::Default());
// 2827: 1 makes the Quick Launch launchers (with the repair), 0 removes
// them, any other value does nothing.
void SwitchQuickLaunch(uint64_t value);

// --- the start with the session: the Run value (an autostart entry) and
// IsAllowedAutoRun, the user's choice ---
// Keeps the two consistent: the Run value stays only while the flag is
// "1", a Run value removed by other means turns the flag to "0", a moved
// installation rewrites its own path, and the first start without a flag
// registers. Nothing at all from the temporary folder or a read-only
// program folder.
void CheckAutoRun(const GlobalFun& global);
void CheckAutoRun();
// CheckAutoRun, then whether the Run key opens for writing and its value
// names this program (as paths compare).
bool IsAutoStartEnabled(const GlobalFun& global);
bool IsAutoStartEnabled();
// "1" registers, anything else unregisters; when the Run key does not open
// for writing, a box says so and nothing changes.
void ApplyAutoStart(const StdString& value, const GlobalFun& global);
void ApplyAutoStart(const StdString& value);
