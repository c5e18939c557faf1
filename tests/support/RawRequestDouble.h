// The raw request double (tests/support/raw_request_double.py) for one
// test: a stand-in for KeldoHS that records the bytes of every connection,
// or, given the port of a real KeldoHS, hands each request on to it and
// records the status line of its reply as well.
#pragma once

#include <string>
#include <vector>

#include "support/PipedChild.h"
#include "support/TempDir.h"

class RawRequestDouble {
public:
    explicit RawRequestDouble(int forwardPort = 0) {
        std::vector<std::string> argv{"/usr/bin/python3",
                                      std::string(KELDO_SOURCE_DIR) + "/tests/support/raw_request_double.py", "--log",
                                      m_dir / "requests.log"};
        if (forwardPort) argv.insert(argv.end(), {"--forward", std::to_string(forwardPort)});
        if (!m_child.Start(argv)) return;
        const std::string line = m_child.ReadLine(60000);
        if (line.rfind("ready ", 0) == 0) m_port = std::stoi(line.substr(6));
    }

    // 0 when the double did not start.
    int Port() const { return m_port; }
    // The request heads so far, in the order they came (a connection that
    // ended without one: its bytes); bytes sent after a head are an entry
    // of their own that starts with "(more)".
    std::vector<std::string> Requests() const { return Entries(false); }
    // With a server behind it: the status lines of its replies, in order.
    std::vector<std::string> Replies() const { return Entries(true); }

private:
    std::vector<std::string> Entries(bool replies) const {
        std::vector<std::string> requests;
        for (const std::string& line : CrLfLines(ReadAll(m_dir / "requests.log"))) {
            const bool reply = !line.empty() && line[0] == '=';
            if (reply != replies) continue;
            if (reply) {
                requests.push_back(FromHex(line.substr(1)));
                continue;
            }
            const bool more = !line.empty() && line[0] == '+';
            requests.push_back(more ? "(more)" + FromHex(line.substr(1)) : FromHex(line));
        }
        return requests;
    }
    static std::string FromHex(const std::string& hex) {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    TempDir m_dir;
    PipedChild m_child;
    int m_port = 0;
};
