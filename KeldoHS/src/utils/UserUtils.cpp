#include "utils/UserUtils.h"

std::string UserUtils::GetCurUserName() {
    return std::string();
}
