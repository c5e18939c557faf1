// The online double of a KeldoWisp test program: started at the first use,
// ended with the program.
#pragma once

#include "online/OnlineDouble.h"

namespace wisptest {

inline OnlineDouble& Online() {
    static OnlineDouble online;
    return online;
}

}  // namespace wisptest
