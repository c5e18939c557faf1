// The skin configuration: the default skin is the only one, and loading
// the configuration reads nothing yet.
#pragma once

#include <string>

class SkinConfigDao {
public:
    static SkinConfigDao* GetInstance();

    void LoadSkinConfig() {}
    // <program folder>skins/default/.
    std::string GetCurSkinPath() const;
    // The same of another program folder (ending with "/").
    static std::string CurSkinPathOf(const std::string& exeDir) { return exeDir + "skins/default/"; }
};
