// Fixture installations of the update program's tests, made at test time:
// an installation folder with its key, configuration and status file, the
// update packages below old_version/ signed with the test's own key by the
// signing tool, and the state of a whole tree (every entry's kind,
// permission bits and content) to compare before and after a run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeldoVersion/src/GlobalFun.h"
#include "platform/ChildProcess.h"
#include "platform/FileDigest.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace versiontest {

namespace fs = std::filesystem;

// Writes the file with its folders and permission bits.
inline void Put(const std::string& path, const std::string& content, unsigned int mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    WriteAll(path, content);
    chmod(path.c_str(), mode);
}

// The state of a tree: relative path -> "d MODE", "f MODE DIGEST" or
// "l TARGET"; paths starting with one of leaveOut are left out.
inline std::map<std::string, std::string> TreeState(const std::string& root,
                                                    const std::vector<std::string>& leaveOut = {}) {
    std::map<std::string, std::string> state;
    if (!fs::exists(root)) return state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        bool skip = false;
        for (const std::string& prefix : leaveOut) skip = skip || rel.compare(0, prefix.size(), prefix) == 0;
        if (skip) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        lstat(it->path().c_str(), &st);
        const std::string mode = std::to_string(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) {
            state[rel] = "l " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            state[rel] = "d " + mode;
        } else {
            std::string digest;
            plat::DigestFile(it->path(), "SHA256", digest);
            state[rel] = "f " + mode + " " + BytesToHex(digest);
        }
    }
    return state;
}

// What the states of a run leave out: the log, and the backup it writes.
inline const std::vector<std::string>& RunByproducts() {
    static const std::vector<std::string> kByproducts = {"log", "old_version/backup"};
    return kByproducts;
}

inline std::string Attribute(const std::string& xmlPath, const std::string& element, const std::string& name) {
    const std::string text = ReadAll(xmlPath);
    const size_t at = text.find("<" + element);
    if (at == std::string::npos) return "(no " + element + ")";
    const size_t end = text.find('>', at);
    const std::string tag = text.substr(at, end - at);
    const size_t key = tag.find(" " + name + "=\"");
    if (key == std::string::npos) return "(no " + name + ")";
    const size_t from = key + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

// One installation folder (TempDir/inst/) beside a sentinel file the run
// must never touch, and the packages of its update.
class Installation {
public:
    // nest: folders between the test's folder and the installation ("a/b/"),
    // so that paths that climb out of the installation stay in the test's.
    explicit Installation(const SigningKey& key, const std::string& nest = "") : m_nest(nest), m_key(key) {
        fs::create_directories(Root());
        key.InstallInto(Root());
        Put(Root() + "config.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><language value=\"en_us\"/></config>\n");
        SetStatus("V1.0", "1", "KeldoVersion");
        Put(Outside() + "sentinel", "outside the installation");
    }

    // The installation folder and the folder it stands in, each with "/".
    std::string Root() const { return m_dir.Slash() + m_nest + "inst/"; }
    std::string Outside() const { return m_dir.Slash(); }
    std::string Sentinel() const { return Outside() + "sentinel"; }

    void Write(const std::string& rel, const std::string& content, unsigned int mode = 0644) const {
        Put(Root() + rel, content, mode);
    }
    std::string Read(const std::string& rel) const { return ReadAll(Root() + rel); }
    bool Has(const std::string& rel) const {
        struct stat st {};
        return lstat((Root() + rel).c_str(), &st) == 0;
    }
    unsigned int Mode(const std::string& rel) const {
        struct stat st {};
        return lstat((Root() + rel).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // appearance/upgrade.xml of the installation.
    void SetStatus(const std::string& version, const std::string& status, const std::string& exepath) const {
        Write("appearance/upgrade.xml", StatusXml(version, status, exepath));
    }
    static std::string StatusXml(const std::string& version, const std::string& status, const std::string& exepath) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<upgrade>\n  <software name=\"KeldoVell\" version=\"" +
               version + "\"/>\n  <update status=\"" + status + "\" exepath=\"" + exepath +
               "\" last_time=\"1700000000\" loop=\"0\"/>\n</upgrade>\n";
    }
    std::string Status(const std::string& name) const {
        return Attribute(Root() + "appearance/upgrade.xml", "update", name);
    }

    // The program folder of a software update to version, pending.
    std::string SoftwarePackage(const std::string& version) const {
        const std::string rel = "old_version/" + version + "/files/Keldo Vell/bin/";
        fs::create_directories(Root() + rel);
        SetStatus(Version(), "1", rel + "KeldoVersion");
        return Root() + rel;
    }
    std::string Version() const { return Attribute(Root() + "appearance/upgrade.xml", "software", "version"); }

    // A plug-in package staged as the shell stages it:
    // old_version/plugin/<stage>/files/<top>/<folder>/plugInConfig.xml.
    std::string PluginPackage(const std::string& stage, const std::string& folder, const std::string& name,
                              const std::string& version, const std::map<std::string, std::string>& files = {},
                              const std::string& extra = "") const {
        const std::string dir = Root() + "old_version/plugin/" + stage + "/files/top/" + folder + "/";
        Put(dir + "plugInConfig.xml", ConfigXml(name, version, extra));
        for (const auto& [rel, content] : files) Put(dir + rel, content, rel == "version" || rel == "run" ? 0755 : 0644);
        return dir;
    }
    // An installed plug-in: plugins/<folder>/plugInConfig.xml.
    std::string InstalledPlugin(const std::string& folder, const std::string& name, const std::string& version,
                                const std::map<std::string, std::string>& files = {}) const {
        const std::string dir = Root() + "plugins/" + folder + "/";
        Put(dir + "plugInConfig.xml", ConfigXml(name, version, ""));
        for (const auto& [rel, content] : files) Put(dir + rel, content);
        return dir;
    }
    static std::string ConfigXml(const std::string& name, const std::string& version, const std::string& extra) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin name=\"" + name + "\" version=\"" + version +
               "\"" + extra + "/>\n";
    }

    // The signing tool over a package folder (or with file, one file).
    bool Sign(const std::string& target, const SigningKey* other = nullptr, bool file = false) const {
        std::vector<std::string> argv = {std::string(KELDO_BIN_DIR) + "/packagesign", "--key",
                                         (other ? *other : m_key).PrivatePath()};
        if (file) argv.push_back("--file");
        argv.push_back(target);
        std::string output;
        unsigned int code = 1;
        return plat::RunForOutput(argv, 120000, &output, &code) && code == 0;
    }

    // Every plug-in package below old_version/plugin/, signed.
    bool SignPlugins() const {
        const std::string staged = Root() + "old_version/plugin";
        if (!fs::exists(staged)) return true;
        bool ok = true;
        for (const auto& e : fs::recursive_directory_iterator(staged)) {
            std::string name = e.path().filename();
            for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            if (name == "pluginconfig.xml") ok = Sign(e.path().parent_path()) && ok;
        }
        return ok;
    }

    // The update program's state as for a program in that folder.
    void Use(const std::string& programDir) const { GlobalFun::ResetForProgram(programDir + "KeldoVersion"); }

private:
    TempDir m_dir;
    std::string m_nest;
    const SigningKey& m_key;
};

}  // namespace versiontest
