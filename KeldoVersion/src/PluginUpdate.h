// The plug-in packages that wait in old_version/plugin/ of the installation
// (put there by the shell's plug-in manager or by a software update): each
// plugInConfig.xml below the installed plug-ins and below the new packages
// is read, the two sides are paired by plug-in name, and a work list says
// per package what to do: run its version program, copy it over the
// installed plug-in, install it as a new plug-in, or replace the plug-in
// list configuration plugins/plugInConfig.xml.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class PackageCheck;
class UpdateJournal;

struct InstalledPlugin {
    std::string folder;  // of its plugInConfig.xml, no trailing "/"
    std::string name;
    std::string version;
};

struct NewPlugin {
    int kind = 0;
    std::string path;
    std::string name;
    std::string version;
    bool compare = true;
};

struct PluginWork {
    // What the work does.
    enum Kind {
        kRunVersionProgram = 0,  // source: the package's version program
        kCopyOver = 1,           // source: package folder, target: the installed plug-in's folder
        kReplaceConfig = 2,      // source: the package's plugInConfig.xml, target: plugins/plugInConfig.xml
        kInstallNew = 3,         // source: package folder, target: plugins/<name>
    };
    int kind = 0;
    std::string source;
    std::string target;
};

// Reads name, version and the compare flag (false only for
// bcompareversion "false") of a plugInConfig.xml; false when the file is
// missing, does not load, or lacks name or version.
bool AnalyzeXml(const std::string& path, std::string& name, std::string& version, bool& compare);

class PluginUpdate {
public:
    // The file every plug-in folder holds.
    static constexpr const char* kConfigName = "plugInConfig.xml";
    // A package's own installer.
    static constexpr const char* kVersionProgram = "version";
    // The package that carries the plug-in list configuration.
    static constexpr const char* kPluginListName = "Plugins";

    static PluginUpdate* GetInstance();

    void SetPluginDir(const std::string& folder);
    void SetNewPluginDir(const std::string& folder);
    std::string GetPluginDir() const;

    // Scans both sides and builds the work list afresh; false when no new
    // package was found.
    bool Prepare();
    void ScanInstalled();
    bool ScanNew();
    void BuildWorkList();
    bool HasWork() const;
    std::vector<PluginWork> GetWorkList() const;

    // Every file below the folder whose name is name (letter case ignored),
    // depth first, each folder's entries in name order; links are not
    // followed.
    static void FindConfigFiles(const std::string& folder, const std::string& name, std::vector<std::string>& out);
    static std::string GetParentDir(const std::string& path);
    static bool FileExists(const std::string& path);

    // Runs the package's version program (no arguments, a process group of
    // its own) and waits up to timeoutMs; a program that is still running
    // then is ended with its group. False only when the program is not the
    // one the package check read.
    static bool RunVersionExe(const std::string& path, const PackageCheck& check, int timeoutMs);
    // Copies the package folder's tree over the target through the journal,
    // each file only as the package check read it; stops at the first
    // failure.
    static bool CopyPluginFolder(const PluginWork& work, UpdateJournal& journal, const PackageCheck& check);

private:
    PluginUpdate() = default;
    template <class T>
    friend class Singleton;

    mutable std::recursive_mutex m_lock;
    std::string m_strPluginDir;
    std::string m_strNewPluginDir;
    std::vector<InstalledPlugin> m_installed;
    std::vector<NewPlugin> m_new;
    std::vector<PluginWork> m_work;
};
