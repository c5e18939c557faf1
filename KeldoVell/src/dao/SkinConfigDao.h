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
};
