// The shell's seven on/off switches as the process holds them, "1" meaning
// on (anything else reads as off); every one is "1" until the system
// configuration store reads its files.
#pragma once

#include "utils/core/StdString.h"

class ConfigHsDto {
public:
    // The process's record, made on first use.
    static ConfigHsDto* GetInstance();

    // Start the desktop launcher with the shell (autostartdestop).
    StdString GetAutoStartDesktop() const { return m_strAutoStartDesktop; }
    void SetAutoStartDesktop(const StdString& value) { m_strAutoStartDesktop = value; }
    // Remind of updates of the shell itself (bAutoUpgrade of
    // DownloadUserConfigFile.xml).
    StdString GetAutoUpgrade() const { return m_strAutoUpgrade; }
    void SetAutoUpgrade(const StdString& value) { m_strAutoUpgrade = value; }
    // Show message reminders (openmessagetip).
    StdString GetOpenMessageTip() const { return m_strOpenMessageTip; }
    void SetOpenMessageTip(const StdString& value) { m_strOpenMessageTip = value; }
    // Open the home page after the start (openhomepage).
    StdString GetOpenHomePage() const { return m_strOpenHomePage; }
    void SetOpenHomePage(const StdString& value) { m_strOpenHomePage = value; }
    // Keep a desktop launcher (createlink).
    StdString GetCreateLink() const { return m_strCreateLink; }
    void SetCreateLink(const StdString& value) { m_strCreateLink = value; }
    // Keep the Quick Launch launchers (createquicklunch).
    StdString GetCreateQuickLaunch() const { return m_strCreateQuickLaunch; }
    void SetCreateQuickLaunch(const StdString& value) { m_strCreateQuickLaunch = value; }
    // Show advertisements (pushAD).
    StdString GetPushAD() const { return m_strPushAD; }
    void SetPushAD(const StdString& value) { m_strPushAD = value; }

private:
    StdString m_strAutoStartDesktop = u"1";
    StdString m_strAutoUpgrade = u"1";
    StdString m_strOpenMessageTip = u"1";
    StdString m_strOpenHomePage = u"1";
    StdString m_strCreateLink = u"1";
    StdString m_strCreateQuickLaunch = u"1";
    StdString m_strPushAD = u"1";
};
