// The steps of KeldoWispReg's two verbs. Everything is written for the
// current user, in the user's own folders; nothing needs administrator
// rights:
//
// - the per-user folder C (the application-data folder + "Tavrel/keldowisp/")
//   gets copies of the host program npKeldoNpapi with the library it loads,
//   the extension's folder (with the context-menu title and the support
//   site's pages written into it) and the Firefox package;
// - the browsers' host manifests name C's host and admit only the
//   extension: $XDG_CONFIG_HOME/chromium/NativeMessagingHosts/ and
//   ~/.mozilla/native-messaging-hosts/;
// - a Desktop Entry in the user's applications folder makes C's host the
//   handler of keldowisp: addresses;
// - every Firefox profile under ~/.mozilla/firefox/ with an "extensions"
//   folder gets the package;
// - the user's registry store gets the marks of a completed registration
//   (BrowserIdentity.h), downloadexe_path and keldowisp_version.
//
// No step stops the verb: each failure is logged (copy failures are only
// logged) and the next step runs.
#pragma once

#include <string>
#include <vector>

#include "utils/core/StdString.h"

class KeldoWispReg;

class RegCorrelateDao {
public:
    // The folders are taken from the environment now.
    explicit RegCorrelateDao(const KeldoWispReg& resource);

    // Copies the files into C, registers the host and the scheme, installs
    // the extension into the Firefox profiles, writes the marks,
    // downloadexe_path and keldowisp_version.
    void ActivexRegister();
    // Removes the host's registrations and the extension from the Firefox
    // profiles, then registers them again and writes downloadexe_path; it
    // copies nothing into C and leaves keldowisp_version alone.
    void ShortCutRepair();

    // The file names the steps write.
    static const char* const kDesktopEntryName;  // "keldowisp-handover.desktop"

private:
    // Copy of the program folder's files into C.
    void CopyPluginFiles();
    void CopyExtensionFolder();
    // The copied extension's own settings: the context-menu title
    // (menu.json) and the support site's pages in its match lists.
    void WriteExtensionSettings(const std::string& folder);
    // The host manifests, the Desktop Entry of the scheme with the
    // desktop's default and cache, then the Firefox install. True when the
    // manifests and the entry are written and name a host that is there.
    bool RegisterBrowserHost();
    bool WriteHostManifest(const std::string& folder, const char* allowedKey, const std::string& allowed);
    bool WriteHandlerEntry();
    // The Firefox profiles: the package copied into each, or removed.
    void FirefoxExtension(bool install);
    // The marks the assistant compares, written when the browser side is in
    // place and removed otherwise, so that the assistant asks again.
    void WriteCheckMarks(bool inPlace);
    void RemoveCheckMarks();
    void RegisterWispPath();
    void RegisterVersion();
    // The registrations of RegisterBrowserHost taken away again.
    void RemoveBrowserHost();

    // A desktop tool (xdg-mime, update-desktop-database) on the arguments;
    // one that is not installed is left out.
    void RunDesktopTool(const std::vector<std::string>& argv);
    std::string PackageName() const;

    const KeldoWispReg& m_resource;
    std::string m_programDir;      // P, with a final "/"
    std::string m_wispDir;         // C, with a final "/"; empty when unknown
    std::string m_chromiumHosts;   // with a final "/"
    std::string m_firefoxHosts;    // with a final "/"; empty without a home
    std::string m_firefoxProfiles; // with a final "/"; empty without a home
    std::string m_applications;    // with a final "/"; empty when unknown
};
