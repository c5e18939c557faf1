// The programs the desktop session starts when the user logs in: the XDG
// autostart entries "<name>.desktop" of the user's autostart folder. They
// take the place of the values of the Windows Run key (RegistryStore routes
// that key here): a value's data is a command line by the Windows rules,
// an entry's Exec key is a command line by the Desktop Entry rules, and
// the two are turned into each other argument by argument (the Exec rules
// are DesktopEntry.h's).
#pragma once

#include <string>
#include <vector>

#include "platform/DesktopEntry.h"
#include "utils/core/StdString.h"

namespace plat {

// $XDG_CONFIG_HOME/autostart/ ($HOME/.config/autostart/ when that variable
// is unset or not absolute), with its trailing "/".
std::string GetAutostartDir();

// The entries of one autostart folder, by name. Names are compared without
// regard to case, as value names are; a name must be usable as a file name
// of its own (no "/", no control character, not beginning with "."), else
// every call refuses it with a log line.
class AutostartEntries {
public:
    // An empty folder is GetAutostartDir() at each call.
    explicit AutostartEntries(const std::string& dir = std::string());

    // The command line the entry runs (the program always between double
    // quotes, the arguments by SplitCommandLine's rules). False when there
    // is no entry of the name, it is switched off (Hidden or
    // X-GNOME-Autostart-enabled false), or its Exec cannot be read.
    bool Read(const StdString& name, StdString* commandLine) const;
    // Writes the entry (replacing one of the name in any case) that runs
    // the command line split by the Windows rules; the folder is made when
    // missing. Whole or not at all (WriteFileAtomic). False (logged) for an
    // empty command line, one QuoteExecLine refuses, or a write that fails.
    bool Write(const StdString& name, const StdString& commandLine) const;
    // Removes the entry; false when there was none that Read would find
    // (a switched-off entry is the user's and stays).
    bool Remove(const StdString& name) const;
    // Whether entries can be written and removed: the folder is made when
    // missing and must be writable. The Run key opens for writing only then.
    bool CanWrite() const;

    static bool IsValidName(const StdString& name);

private:
    std::string Dir() const;
    // The entry's file and the arguments of its Exec (none when they cannot
    // be read); false when Read finds no entry.
    bool Load(const StdString& name, std::string* path, std::vector<std::string>* argv) const;
    // The file of the entry of that name in any case; empty when none.
    std::string Find(const std::string& dir, const StdString& name) const;

    std::string m_dir;
};

}  // namespace plat
