#include "upgrade/dto/DownloadState.h"

DownloadState* DownloadState::GetInstance() {
    static DownloadState instance;
    return &instance;
}
DownloadConfig DownloadState::GetDownloadConfig() {
    return DownloadConfig();
}
void DownloadState::SetAutoUpdateSoft(bool on) {
    m_bAutoUpdateSoft = on;
}
bool DownloadState::IsAutoUpdateSoft() {
    return m_bAutoUpdateSoft;
}
void DownloadState::LoadUserConfig() {}
