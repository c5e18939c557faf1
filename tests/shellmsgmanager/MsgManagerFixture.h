// A home folder of the message host for one test: the program with the
// libraries it loads (hard links of the build's files, copies for the
// plug-in doubles, which must be files of their own), plug-in folders with
// their PlugInConfig.xml, and the calls the doubles record.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace msgtest {

namespace fs = std::filesystem;

inline const std::string kModules = KELDO_MSG_PLUGIN_DIR;

class HomeFolder {
public:
    HomeFolder() { m_calls.Set(Path("calls.log").c_str()); }

    std::string Path(const std::string& relative = std::string()) const { return m_dir.Slash() + relative; }

    // A file of the build at the relative place: linked where it can be.
    void Link(const std::string& from, const std::string& relative) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::error_code ec;
        fs::create_hard_link(from, Path(relative), ec);
        if (ec) fs::copy_file(from, Path(relative), fs::copy_options::overwrite_existing);
    }
    // plugins/<folder>/PlugInConfig.xml naming the library, and the double
    // (a file of the doubles' folder, "" for none) as that library.
    void AddPlugin(const std::string& folder, const std::string& name, const std::string& library,
                   const std::string& module) const {
        fs::create_directories(Path("plugins/" + folder));
        WriteAll(Path("plugins/" + folder + "/PlugInConfig.xml"),
                 "<plugin name=\"" + name + "\" id=\"" + folder +
                     "\"><extension point=\"msgmanager.config\"><import plugin=\"" + library +
                     "\"/></extension></plugin>");
        if (module.empty()) return;
        const std::string target = Path("plugins/" + name + "/" + FileOf(library));
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(kModules + "/" + module, target, fs::copy_options::overwrite_existing);
    }
    // The three plug-ins, each in a folder of its own.
    void AddAllPlugins() const {
        AddPlugin("amassdata", "amassdata", "KeldoMassData.dll", "libKeldoMassData.so");
        AddPlugin("bmirvo", "bmirvo", "KeldoMirvo.dll", "libKeldoMirvo.so");
        AddPlugin("ctodo", "ctodo", "KeldoMyToDo.dll", "libKeldoMyToDo.so");
    }
    // "libX.so" of "X.dll" (a sub-path kept).
    static std::string FileOf(const std::string& library) {
        const size_t slash = library.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : library.substr(0, slash + 1);
        std::string file = slash == std::string::npos ? library : library.substr(slash + 1);
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".dll") == 0)
            file = "lib" + file.substr(0, file.size() - 4) + ".so";
        return dir + file;
    }

    // The recorded calls as "<plug-in> <call>", and with the folder each
    // library was loaded from.
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const std::string& line : CallsWithFolders()) {
            const size_t first = line.find(' ');
            const size_t second = line.find(' ', first + 1);
            out.push_back(line.substr(0, first) + line.substr(second));
        }
        return out;
    }
    std::vector<std::string> CallsWithFolders() const {
        std::vector<std::string> lines;
        const std::string text = ReadAll(Path("calls.log"));
        for (size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1)
            lines.push_back(text.substr(p, q - p));
        return lines;
    }
    // The calls after the first n.
    std::vector<std::string> CallsAfter(size_t n) const {
        std::vector<std::string> all = Calls();
        return n >= all.size() ? std::vector<std::string>() : std::vector<std::string>(all.begin() + n, all.end());
    }
    std::string Log() const { return ReadAll(Path("log/system.log")); }

private:
    TempDir m_dir;
    ScopedEnv m_calls{"KELDO_TEST_PLUGIN_CALLS", nullptr};
};

}  // namespace msgtest
