// The base configuration file <program folder>userdata/baseconfig.xml, the
// form in which the shell's switches travel with a cloud backup: written
// before a backup, read back after a recovery. Root "config", all data in
// its attributes ("1" on, "0" off): bAutoStartUp, bAutoOpenHomePage,
// bAutoUpgrade, bAutoMsgTips, bAutoAD, bAutoLink, bAutoQuicklunch, and
// version (the shell's version text).
//
// A restored file is outside input (a download): it is bounded before it
// is parsed, a file that does not parse changes nothing, and a value that
// holds a line break counts as the empty value (off), so that no value can
// add lines to systemconfig_hs.
#pragma once

#include <string>

#include "utils/core/StdString.h"

class ConfigHsDao;
class GlobalFun;

// The template of a new base configuration file.
extern const char* const kBaseConfigTemplate;

// <program folder>userdata/baseconfig.xml.
std::string GetBaseConfigPath(const GlobalFun& global);
std::string GetBaseConfigPath();
// Writes the file (made from the template when missing or unreadable, the
// old one kept beside it) from the record and the start registration; true
// with the path when it was written.
bool WriteBaseConfig(std::string* path, const GlobalFun& global, ConfigHsDao& store);
bool WriteBaseConfig(std::string* path);
// Takes the switches back from <folder>baseconfig.xml (folder with its
// trailing "/"): systemconfig_hs is written from them, then the record, the
// start registration (not from the temporary folder) and the advertisement
// switch follow; the update switch is written in every case once the file
// was read. True when there is no such file; false when the switches were
// not saved (the file does not parse, or systemconfig_hs cannot be
// written).
bool ReadBaseConfig(const std::string& folder, const GlobalFun& global, ConfigHsDao& store);
bool ReadBaseConfig(const std::string& folder);
