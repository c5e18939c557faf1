// A file for the desktop window (copy-data 13000 with its path): sent to
// any desktop (target 3), or only to one that is not the small desktop
// (target 2). A file that is not sent is deleted, as nobody will read it.
#pragma once

#include <cstdint>
#include <string>

#include "utils/task/Runnable.h"

class MessageDto : public Runnable {
public:
    static constexpr int kTargetNotSmallDesktop = 2;
    static constexpr int kTargetAnyDesktop = 3;
    static constexpr uint32_t DESKTOP_COPYDATA_PLUGIN_DATA = 13000;

    MessageDto(const std::string& filePath, int target) : m_strFilePath(filePath), m_nTarget(target) {}
    ~MessageDto() override = default;
    void Run() override;

    const std::string& GetFilePath() const { return m_strFilePath; }
    // A path that came in a message, resolved inside the installation
    // folder (the program's, or the one given): only such a file is the
    // shell's to delete. Empty otherwise.
    static std::string OwnFile(const std::string& path);
    static std::string OwnFile(const std::string& path, const std::string& folder);
    int GetTarget() const { return m_nTarget; }

private:
    std::string m_strFilePath;
    int32_t m_nTarget;
    int32_t m_nCopyDataCode = DESKTOP_COPYDATA_PLUGIN_DATA;
};
