// Sends the process log into a private folder for one test and reads its
// lines back.
#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "utils/Log.h"

class LogCapture {
public:
    LogCapture() { Log::Init(m_dir.Slash() + "log/", "test", "system.log"); }
    ~LogCapture() { Log::Init("", "", ""); }
    std::string Text() const { return ReadAll(m_dir.Slash() + "log/system.log"); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::string text = Text();
        size_t p = 0, q;
        while ((q = text.find("\r\n", p)) != std::string::npos) {
            out.push_back(text.substr(p, q - p));
            p = q + 2;
        }
        return out;
    }
    bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }

private:
    TempDir m_dir;
};
