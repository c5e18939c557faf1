// The settings pages of the configuration libraries: none is registered
// yet, so every forwarding operation finds no page.
#pragma once

#include <string>
#include <vector>

#include "utils/core/StdString.h"

class InitConfigDao {
public:
    static InitConfigDao* GetInstance();

    std::vector<StdString> GetPageNames() const { return {}; }
    void SetWindowDestory(const StdString&) {}
    void InitServerIpAndPort(const StdString&, const std::string&, int) {}
};
