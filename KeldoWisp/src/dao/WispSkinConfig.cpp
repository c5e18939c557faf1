#include "KeldoWisp/src/dao/WispSkinConfig.h"

WispSkinConfig* WispSkinConfig::GetInstance() {
    static WispSkinConfig config;
    return &config;
}

bool WispSkinConfig::Load(const std::string&) {
    return false;
}
