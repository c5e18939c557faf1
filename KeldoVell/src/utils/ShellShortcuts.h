// The desktop, Start menu and Quick Launch shortcuts and the start with
// the session as the settings switch them. Not made on this desktop yet:
// each operation only says what it was asked.
#pragma once

void RepairShortcuts(bool createQuickLaunch);
void RenameOldDesktopLink();
void SwitchAutoRun(bool on);
void SwitchDesktopShortcut(bool on);
void SwitchQuickLaunch(bool on);
// The Run value follows IsAllowedAutoRun.
void CheckAutoRun();
