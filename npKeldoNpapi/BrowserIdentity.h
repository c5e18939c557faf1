// The names by which the browsers, the registration (KeldoWispReg) and the
// download assistant know the browser side of the hand-over: the host, the
// extension (extension/manifest.json declares the same identities; a test
// compares them) and the two registry marks the assistant compares to tell
// whether the registration has been done.
#pragma once

// The host's name (lower case: Chromium takes only lower-case letters,
// digits, dots and underscores); its manifests are "<name>.json".
inline constexpr const char* kNativeHostName = "keldo.npkeldonpapi";
// Chromium's id of the extension, fixed by the public key in its manifest.
inline constexpr const char* kChromiumExtensionId = "nhjkjdfajghbjijlippmaclhadjodgfm";
// Firefox's identifier of the extension; its package is "<identifier>.xpi".
inline constexpr const char* kFirefoxExtensionId = "keldowisp@keldo.invalid";
// The extension's folder beside the programs (make root) and in the
// assistant's per-user folder.
inline constexpr const char* kExtensionFolderName = "browser-extension";
// The host program's file name, in the installation and in the per-user
// folder.
inline constexpr const char* kHostProgramName = "npKeldoNpapi";

// The marks of a completed registration, beside downloadexe_path and
// keldowisp_version: the control's class name with its default value, and
// the plug-in's key (the plug-in identifier under "SOFTWARE\MozillaPlugins\")
// with the value "path" naming the plug-in file in the per-user folder.
inline constexpr const char16_t* kActiveXProgId = u"KELDOACTIVE.KeldoActiveCtrl.1";
inline constexpr const char16_t* kActiveXControlName = u"KeldoActive Control";
inline constexpr const char16_t* kNpapiPluginKey = u"SOFTWARE\\MozillaPlugins\\@keldo.invalid/npKeldoNpapi";
inline constexpr const char16_t* kNpapiPluginPathValue = u"path";
inline constexpr const char* kNpapiPluginFileName = "npKeldoNpapi.dll";
