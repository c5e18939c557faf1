// Completes a patch library's search index: the base library's documents of
// the topics the patch takes over unchanged (the items of the patch's
// md5.xml that name another library) are copied into the patch's index, so
// that the patch can be searched by itself.
#pragma once

#include <set>
#include <string>

#include "utils/core/StdString.h"

class LibraryDTO;

class MergePatchIndex {
public:
    // Copies from the base index folder into the patch's index folder. True
    // when the patch index is complete, also when nothing had to be copied
    // and when a stop request ended the copy (the patch index is then
    // deleted). False when the base index cannot be read or the index
    // library fails; the "indexlock" marker beside the patch index then
    // stays. Reports 10 progress units in every case. One merge at a time.
    static bool MergeIndex(const std::string& baseIndexPath, const LibraryDTO& patch);

    // The topics of the patch's md5.xml that belong to another library:
    // "resources/" + url and "resources/" + id, lower-cased (an item without
    // the attribute gives an empty text). Empty sets when the file cannot be
    // read.
    static void ReadMd5Xml(const LibraryDTO& patch, std::set<StdString>& urls, std::set<StdString>& ids);
};
