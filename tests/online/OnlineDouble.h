// The online-service double (tests/support/online_double.py) on 127.0.0.1
// with certificates made for this test by tests/support/make-test-ca.sh.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/PipedChild.h"
#include "support/TempDir.h"

// Runs the Python double as a child process for as long as the object lives and tells tests where
// to reach it. The constructor makes the certificates, starts the child and reads the ports from
// the one line it prints; Port, Url and Ready then work from that map. A failed start leaves the
// map empty, so tests check Ready first. Files written to FilesDir are what the double serves, and
// its log file is read back to see which requests arrived.
class OnlineDouble {
public:
    // extraArgs: more options of the double (--proxy-auth u:p, --user ...).
    explicit OnlineDouble(const std::vector<std::string>& extraArgs = {}) {
        plat::ChildProcess ca;
        std::string certs = m_dir / "certs";
        if (ca.Start({"/bin/bash", std::string(KELDO_SOURCE_DIR) + "/tests/support/make-test-ca.sh", certs,
                      std::string(KELDO_BIN_DIR) + "/../test-cache/ca"}))
            ca.Wait(60000);
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(KELDO_SOURCE_DIR) + "/tests/support/online_double.py",
                                         "--log",
                                         LogPath(),
                                         "--certs",
                                         certs,
                                         "--files",
                                         m_dir / "files"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        // The folder must exist before the child starts, since its path is among the arguments.
        std::filesystem::create_directories(m_dir / "files");
        if (!m_child.Start(argv)) return;
        std::string line = m_child.ReadLine(20000);
        // {"http": 1, "proxy": 2, ...}
        for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at)) {
            size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            std::string name = line.substr(at + 1, end - at - 1);
            size_t colon = line.find(':', end);
            if (colon == std::string::npos) break;
            // atoi skips the blank after the colon and stops at the comma, so `"http": 1,` stores
            // 1 under http.
            m_ports[name] = atoi(line.c_str() + colon + 1);
            // Moves past the number, so the next quote found opens the next name. With no comma or
            // brace left, at becomes npos and the loop ends.
            at = line.find_first_of(",}", colon);
        }
    }

    bool Ready() const { return Port("http") > 0 && Port("https") > 0 && Port("proxy") > 0; }
    // An unknown listener gives 0, which Ready takes as missing.
    int Port(const std::string& listener) const {
        auto it = m_ports.find(listener);
        return it == m_ports.end() ? 0 : it->second;
    }
    // An address of a listener: "http" or one of the "https..." ones.
    std::string Url(const std::string& listener, const std::string& path, const std::string& host = "127.0.0.1") const {
        std::string scheme = listener.compare(0, 5, "https") == 0 ? "https" : "http";
        return scheme + "://" + host + ":" + std::to_string(Port(listener)) + path;
    }
    std::string CaFile() const { return m_dir / "certs/ca.pem"; }
    std::string FilesDir() const { return m_dir / "files"; }
    std::string LogPath() const { return m_dir / "requests.log"; }
    // One JSON line per request the double saw, oldest first.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::string text = ReadAll(LogPath());
        size_t p = 0, q;
        // Only lines with their line break are taken; one the double is still writing is left for
        // a later call.
        while ((q = text.find('\n', p)) != std::string::npos) {
            lines.push_back(text.substr(p, q - p));
            p = q + 1;
        }
        return lines;
    }
    // The request lines holding text.
    std::vector<std::string> RequestsWith(const std::string& text) const {
        std::vector<std::string> found;
        // The log is read afresh on each call, so a test can repeat it while requests come in.
        for (const std::string& line : Requests())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

private:
    // Declared first and so destroyed last: the child object goes before the folder it works in.
    TempDir m_dir;
    PipedChild m_child;
    std::map<std::string, int> m_ports;
};

// The bytes the double's /teamroom/documents/NAME?size=N sends: byte i is
// (i + S) % 256, S the sum of NAME's bytes % 256.
inline std::string DoubleDocumentBytes(const std::string& name, size_t size) {
    // For the name "ab" the sum is 97 + 98 = 195, so byte 0 is 195 and byte 61 wraps to 0.
    unsigned int seed = 0;
    for (unsigned char c : name) seed += c;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i + seed) % 256);
    return bytes;
}
