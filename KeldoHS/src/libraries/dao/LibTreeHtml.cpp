// The library tree as rows of the home page's table and of the plain
// library administration table.
#include "libraries/dao/LibTree.h"
#include "libraries/dto/LibraryDataDTO.h"

bool LibTree::IsShownOnHome(const LibraryDTO& library) {
    if (library.GetLibType() == u"1") {
        LibraryDTOPtr base = LibraryDataDTO::GetInstance()->GetLibrary(library.GetLibId(), library.GetBaseLibVersion());
        if (base) return base->IsVisible();
    }
    return library.IsVisible();
}
