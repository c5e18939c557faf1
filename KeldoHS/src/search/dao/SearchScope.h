// The scope of a search request: the request values "lib" and "v" become
// the index folders (or the spell-check folders) to open. The forms, tested
// in this order: "lib" or "v" empty, everything; "vfSearch===…", every
// virtual folder; "cfSearch===<folder id>", one library-tree folder;
// v "productSearch" with "<product type>===<product version>", one product;
// else "lib" and "v" name one library with its extensions. The scope name
// and value come from "lib" unescaped twice (the pages may escape it);
// the one-library form uses "lib" as received.
//
// The maps are cleaned by SearchDao::CheckSearchPaths; an empty map means
// nothing to search. No lock of its own: callers hold the search-index lock
// around resolution and use.
#pragma once

#include "utils/core/StdString.h"
#include "virtualfolder/service/VtlFldrService.h"

SearchPathMap ResolveSearchScopePaths(const StdString& lib, const StdString& version);
SearchPathMap ResolveSpellScopePaths(const StdString& lib, const StdString& version);
