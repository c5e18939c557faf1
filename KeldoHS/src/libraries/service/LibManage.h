// The library manager: keeps the families of installed libraries (bases
// with their patches, targets with their extensions) in the registry as
// libraries are added and removed.
#pragma once

#include "libraries/dto/LibraryDTO.h"

class LibManage {
public:
    // The top of a family after candidate joins it, current being the top
    // so far: a patch wins over a base or an extension; of two patches the
    // one with the greater version text (ordinal), the candidate on a tie.
    // An empty side gives the other.
    static LibraryDTOPtr ChooseTopLib(const LibraryDTOPtr& current, const LibraryDTOPtr& candidate);
};
