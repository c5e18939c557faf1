/*
 * Run either sends the path to the desktop and leaves the file alone, or deletes the file once
 * OwnFile has tied it to the program folder. Target 3 sends in every case, target 2 only while
 * IsDesktop is false, and other targets go straight to the deletion branch.
 */
#include "KeldoVell/src/dao/MessageDto.h"

#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "platform/WindowMessage.h"
#include "utils/HConnectServer.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/core/Log.h"

namespace {
const char kMessageDtoSource[] = "src/dao/MessageDto.cpp";
}  // namespace

std::string MessageDto::OwnFile(const std::string& path) {
    return OwnFile(path, HConnectServer::GetProgramFolder());
}

std::string MessageDto::OwnFile(const std::string& path, const std::string& folder) {
    // An empty folder is refused first, since it would count as a prefix of every path.
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return std::string();
    return HFile::ResolveUnder(folder, path.substr(folder.size()));
}

void MessageDto::Run() {
    DesktopWindowInfo* desktop = DesktopWindowInfo::GetInstance();
    if (m_nTarget == kTargetAnyDesktop || (m_nTarget == kTargetNotSmallDesktop && !desktop->IsDesktop())) {
        // The file stays for the desktop to read.
        plat::SendCopyData(desktop->GetHandle(), 0, static_cast<uint64_t>(m_nCopyDataCode), m_strFilePath);
        return;
    }
    if (m_strFilePath.empty()) return;
    const std::string own = OwnFile(m_strFilePath);
    if (own.empty()) {
        Log::Write(Log::kWarning, kMessageDtoSource, __LINE__, "the desktop file [%s] is not the installation's, not deleted",
                   m_strFilePath.c_str());
        return;
    }
    HFileEx::DeletePath(own);
}
