// Library tree properties. Not built yet: the stand-in keeps no entries, so
// it has none to drop for libraries no longer installed.
#pragma once

#include <cstddef>

class LibTreeProperty {
public:
    template <class LibraryMap>
    static void RemoveStaleDtoProperties(const LibraryMap& libraries) {
        RemoveStaleDtoPropertiesOf(libraries.size());
    }

private:
    static void RemoveStaleDtoPropertiesOf(size_t libraryCount);
};
