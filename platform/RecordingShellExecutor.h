// A ShellExecutor for tests: records every call and answers with scripted
// results (kShellOk when none is left).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ShellExecutor.h"

namespace plat {

class RecordingShellExecutor : public ShellExecutor {
public:
    struct Call {
        bool program = false;  // StartProgram, else OpenItem
        std::string target;
        std::vector<std::string> args;
        std::string workDir;
    };

    int OpenItem(const std::string& target, const std::string& workDir = std::string()) override;
    int StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir) override;

    // The results of the next calls, in order.
    void PushResult(int result);
    std::vector<Call> Calls() const;
    void Clear();

private:
    int Record(Call call);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::deque<int> m_results;
};

}  // namespace plat
