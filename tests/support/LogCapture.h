// Sends the process log into a private folder for one test and reads its
// lines back.
#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "utils/core/Log.h"

class LogCapture {
public:
    LogCapture() { Log::Init(m_dir.Slash() + "log/", "test", "system.log"); }
    ~LogCapture() { Log::Init("", "", ""); }
    std::string Text() const { return ReadAll(m_dir.Slash() + "log/system.log"); }
    std::vector<std::string> Lines() const { return CrLfLines(Text()); }
    bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }
    // The lines holding the text.
    size_t Count(const std::string& s) const {
        size_t n = 0;
        for (const std::string& line : Lines()) n += line.find(s) != std::string::npos;
        return n;
    }

private:
    TempDir m_dir;
};
