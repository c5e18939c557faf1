/*
 * Hands out the one switch record through the Singleton template.
 */
#include "KeldoVell/src/dto/ConfigHsDto.h"

#include "utils/Singleton.h"

ConfigHsDto* ConfigHsDto::GetInstance() {
    return Singleton<ConfigHsDto>::GetInstance();
}
