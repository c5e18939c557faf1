// What the two finders of earlier installations' library folders share
// (InstallerLibraryFinder, PreviousFolderLibraryFinder): the other
// installation's root, this program's folder, the library folders the
// other one names, the ones this installation knows already, and the
// candidates, every folder "/"-separated with one "/" at its end. The
// other installation's files are bounded before they are parsed and its
// folders only listed, never written.
#pragma once

#include <set>
#include <string>

#include "utils/core/StdString.h"

class GlobalFun;
class TiXmlElement;

class LibraryFinder {
public:
    bool HasCandidates() const { return !m_setCandidates.empty(); }
    std::set<StdString> GetCandidates() const { return m_setCandidates; }
    // The root of the other installation (empty when none was found).
    const StdString& GetRoot() const { return m_strRootPath; }

    // Whether a folder holds a package: a file (no sub-folder) whose name,
    // lower-cased, holds ".kpg"; with the help rule a name that begins with
    // "keldo_help" does not count.
    static bool HoldsPackage(const std::string& folder, bool skipHelpPackages);
    // A folder in the finders' form ("\" to "/", one "/" at the end).
    static StdString FolderForm(const std::string& folder);

protected:
    LibraryFinder() = default;
    // This program's folder and the folders this installation knows.
    void LoadOwnFolders(const GlobalFun& global);
    // Every named folder that exists, is not known and holds a package.
    void PickCandidates(bool skipHelpPackages);
    // A folder attribute of the element (UTF-8) into the named folders.
    void AddNamed(const TiXmlElement* element, const char* attribute);

    StdString m_strRootPath;
    StdString m_strExeDir;
    std::set<StdString> m_setNamed;
    std::set<StdString> m_setKnown;
    std::set<StdString> m_setCandidates;
};
