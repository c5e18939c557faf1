// The raw request double (tests/support/raw_request_double.py) for one
// test: a stand-in for KeldoHS that records the bytes of every connection.
#pragma once

#include <string>
#include <vector>

#include "support/PipedChild.h"
#include "support/TempDir.h"

class RawRequestDouble {
public:
    RawRequestDouble() {
        if (!m_child.Start({"/usr/bin/python3", std::string(KELDO_SOURCE_DIR) + "/tests/support/raw_request_double.py",
                            "--log", m_dir / "requests.log"}))
            return;
        const std::string line = m_child.ReadLine(60000);
        if (line.rfind("ready ", 0) == 0) m_port = std::stoi(line.substr(6));
    }

    // 0 when the double did not start.
    int Port() const { return m_port; }
    // The request heads so far, in the order they came (a connection that
    // ended without one: its bytes); bytes sent after a head are an entry
    // of their own that starts with "(more)".
    std::vector<std::string> Requests() const {
        std::vector<std::string> requests;
        for (const std::string& line : CrLfLines(ReadAll(m_dir / "requests.log"))) {
            const bool more = !line.empty() && line[0] == '+';
            std::string bytes = more ? "(more)" : "";
            for (size_t i = more ? 1 : 0; i + 1 < line.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
            requests.push_back(bytes);
        }
        return requests;
    }

private:
    TempDir m_dir;
    PipedChild m_child;
    int m_port = 0;
};
