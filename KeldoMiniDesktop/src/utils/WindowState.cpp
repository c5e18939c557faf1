#include "KeldoMiniDesktop/src/utils/WindowState.h"

#include "utils/Singleton.h"

WindowState* WindowState::GetInstance() {
    return Singleton<WindowState>::GetInstance();
}

bool WindowState::Load(const std::string& path) {
    m_strFilePath = path;
    m_nFileMissing = 1;
    return false;
}

bool WindowState::Save() {
    return true;
}
