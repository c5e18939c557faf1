// The product tree of LibraryDataDTO: libraries grouped by product type and
// product version for the home and management pages.
#include <tinyxml.h>

#include <algorithm>
#include <set>
#include <vector>

#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibManage.h"
#include "libraries/service/LibService.h"
#include "upgrade/utils/UpgradeUtils.h"
#include "utils/Jquery.h"
#include "utils/core/StringConvert.h"

namespace {

// -1, 0 or 1 as a is ordinally less than, equal to or greater than b (unit
// by unit, a beginning of the other being the lesser).
int Ordinal(const StdString& a, const StdString& b) {
    int c = a.Str().compare(b.Str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// What the product tree orders a library by, read once per sort: each
// read of a field takes the library lock, and a sort compares every
// library many times.
struct ProductTreeKey {
    ProductTreeEntry entry;
    LibraryDTOPtr lib;

    // The caller holds the library lock.
    explicit ProductTreeKey(const LibraryDTOPtr& library) : entry(LibraryDataDTO::ReadProductTreeEntry(*library)), lib(library) {}
};

// Whether x goes before y in the product tree.
bool IsBeforeInProductTree(const ProductTreeEntry& x, const ProductTreeEntry& y) {
    int c = Ordinal(x.productType, y.productType);
    if (c != 0) return c < 0;

    const StdString& xProduct = x.productVersion;
    const StdString& yProduct = y.productVersion;
    int r = UpgradeUtils::CmpProdVersion(yProduct, xProduct);
    if (r == 4) {
        // Not comparable as versions: descending text.
        c = Ordinal(yProduct, xProduct);
        if (c != 0) return c < 0;
    } else if (r != 20) {
        return r < 20;
    }

    c = Ordinal(x.libName, y.libName);
    if (c != 0) return c < 0;

    const StdString& xVersion = x.libVersion;
    const StdString& yVersion = y.libVersion;
    r = UpgradeUtils::CmpLibVersion(yVersion, xVersion);
    if (r == 6) return Ordinal(yVersion, xVersion) < 0;
    return r == 14;
}

// Bottom-up merge sort that takes from the right run only when its head
// goes strictly before the left one's, so equal items keep their order. It
// never reads outside the list, whatever the ordering answers (version
// texts of mixed forms need not order consistently).
template <class T, class Before>
void StableMergeSort(std::vector<T>& items, Before before) {
    const size_t n = items.size();
    std::vector<T> merged(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) merged[k++] = before(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) merged[k++] = items[i++];
            while (j < hi) merged[k++] = items[j++];
        }
        items.swap(merged);
    }
}

// The parent's last child when it is an element of that id, else a new
// element of the tag and id appended to the parent.
TiXmlElement* AppendGroupElement(TiXmlElement* parent, const char* tag, const StdString& id) {
    if (!parent) return nullptr;
    const std::string idText = WideToUtf8(id);
    TiXmlNode* last = parent->LastChild();
    TiXmlElement* lastElement = last ? last->ToElement() : nullptr;
    if (lastElement && Jquery::GetAttr(lastElement, "id") == idText) return lastElement;
    TiXmlElement* group = new TiXmlElement(tag);
    Jquery::SetAttr(group, "id", idText);
    return parent->LinkEndChild(group)->ToElement();
}

// Every "lib" element below node, in document order.
void CollectLibElements(const TiXmlElement* node, std::vector<const TiXmlElement*>& libs) {
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->ValueStr() == "lib") libs.push_back(child);
        CollectLibElements(child, libs);
    }
}

// A "lib" element of the entry appended to parent.
TiXmlElement* AppendLibEntry(const ProductTreeEntry& entry, TiXmlElement* parent) {
    if (!parent) return nullptr;
    TiXmlElement* element = new TiXmlElement("lib");
    Jquery::SetAttr(element, "libId", WideToUtf8(entry.libId));
    Jquery::SetAttr(element, "libVersion", WideToUtf8(entry.libVersion));
    Jquery::SetAttr(element, "libName", WideToUtf8(entry.libName));
    Jquery::SetAttr(element, "productVersion", WideToUtf8(entry.productVersion));
    return parent->LinkEndChild(element)->ToElement();
}

}  // namespace

TiXmlElement* LibraryDataDTO::AppendLibElement(const LibraryDTO& lib, TiXmlElement* parent) {
    if (!parent) return nullptr;
    ProductTreeEntry entry;
    {
        // One hold of the library lock for the fields.
        HAutoLock fields(LibraryDTO::GetLock());
        entry = ReadProductTreeEntry(lib);
    }
    return AppendLibEntry(entry, parent);
}

TiXmlElement* LibraryDataDTO::AppendProductVersionElement(TiXmlElement* parent, const LibraryDTO& lib) {
    return AppendGroupElement(parent, "productVersion", lib.GetProductVersion());
}

TiXmlElement* LibraryDataDTO::AppendProductTypeElement(TiXmlElement* parent, const LibraryDTO& lib) {
    return AppendGroupElement(parent, "productType", lib.GetProductType());
}

bool LibraryDataDTO::AppendLibsToProductTree(const std::vector<LibraryDTOPtr>& libraries, TiXmlElement* root) {
    // One hold of the library lock for the walk: page threads build this
    // tree for every library table, and a hold per field made them queue.
    HAutoLock fields(LibraryDTO::GetLock());
    for (const LibraryDTOPtr& lib : libraries) {
        if (!lib) continue;
        TiXmlElement* type = AppendProductTypeElement(root, *lib);
        AppendLibElement(*lib, AppendProductVersionElement(type, *lib));
    }
    return true;
}

TiXmlElement* LibraryDataDTO::FindChildElementById(TiXmlElement* element, const std::string& attribute,
                                                   const StdString& value) {
    if (!element || value.IsEmpty()) return nullptr;
    const std::string wanted = WideToUtf8(value);
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (Jquery::GetAttr(child, attribute) == wanted) return child;
    }
    return nullptr;
}

void LibraryDataDTO::SortByProductTreeOrder(std::vector<LibraryDTOPtr>& libraries) {
    std::vector<ProductTreeKey> keys;
    keys.reserve(libraries.size());
    {
        HAutoLock fields(LibraryDTO::GetLock());
        for (const LibraryDTOPtr& lib : libraries) keys.emplace_back(lib);
    }
    // The places are sorted, not the keys: a merge step copies what it moves.
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    StableMergeSort(order, [&keys](size_t x, size_t y) { return IsBeforeInProductTree(keys[x].entry, keys[y].entry); });
    for (size_t i = 0; i < order.size(); ++i) libraries[i] = keys[order[i]].lib;
}

bool LibraryDataDTO::SyncGetTopLibMap(LibraryDTOPtrMap& libraries) {
    // One hold of the registry lock and of the library lock (in the locks'
    // order) for the walk over the families: page threads walk them for
    // every table, and a hold per library and field made them queue.
    HAutoLock registry(Lock());
    HAutoLock fields(LibraryDTO::GetLock());
    return LibManage::GetTopLibMap(libraries);
}

ProductTreeEntry LibraryDataDTO::ReadProductTreeEntry(const LibraryDTO& lib) {
    ProductTreeEntry entry;
    entry.libId = lib.GetLibId();
    entry.libVersion = lib.GetLibVersion();
    entry.libName = lib.GetLibName();
    entry.productType = lib.GetProductType();
    entry.productVersion = lib.GetProductVersion();
    return entry;
}

bool LibraryDataDTO::SyncGetProductTreeEntries(std::vector<ProductTreeEntry>& entries) {
    entries.clear();
    LibraryDTOPtrMap tops;
    // The map and the fields in one hold of both locks: a snapshot.
    HAutoLock registry(Lock());
    HAutoLock fields(LibraryDTO::GetLock());
    if (!LibManage::GetTopLibMap(tops)) return false;
    entries.reserve(tops.size());
    for (const auto& top : tops)
        if (top.second) entries.push_back(ReadProductTreeEntry(*top.second));
    return true;
}

void LibraryDataDTO::BuildProductTree(const std::vector<ProductTreeEntry>& entries, TiXmlElement* root) {
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    StableMergeSort(order,
                    [&entries](size_t x, size_t y) { return IsBeforeInProductTree(entries[x], entries[y]); });
    for (size_t i : order) {
        const ProductTreeEntry& entry = entries[i];
        TiXmlElement* type = AppendGroupElement(root, "productType", entry.productType);
        AppendLibEntry(entry, AppendGroupElement(type, "productVersion", entry.productVersion));
    }
}

bool LibraryDataDTO::BuildProductTree(TiXmlElement* root) {
    std::vector<ProductTreeEntry> entries;
    if (!SyncGetProductTreeEntries(entries)) return false;
    BuildProductTree(entries, root);
    return true;
}

bool LibraryDataDTO::GetProductTreeNode(const StdString& productType, const StdString& productVersion,
                                        TiXmlElement& dest) {
    TiXmlElement root("root");
    if (!BuildProductTree(&root)) return false;
    TiXmlElement* node = &root;
    if (!productType.IsEmpty()) node = FindChildElementById(node, "id", productType);
    if (node && !productVersion.IsEmpty()) node = FindChildElementById(node, "id", productVersion);
    if (!node) return false;
    dest = *node;
    return true;
}

void LibraryDataDTO::GetLibsOfProductNode(std::vector<LibraryDTOPtr>& libraries, const StdString& productType,
                                          const StdString& productVersion) {
    libraries.clear();
    TiXmlElement node("root");
    if (!GetProductTreeNode(productType, productVersion, node)) return;
    std::vector<const TiXmlElement*> libs;
    CollectLibElements(&node, libs);
    for (const TiXmlElement* element : libs) {
        // A library removed since the tree was built is left out.
        LibraryDTOPtr lib = GetLibrary(Jquery::GetAttrW(element, "libId"), Jquery::GetAttrW(element, "libVersion"));
        if (lib) libraries.push_back(lib);
    }
}

void LibraryDataDTO::SyncGetLibIdVersionsOfProductNode(std::vector<LibIdVersion>& ids, const StdString& productType,
                                                       const StdString& productVersion) {
    HAutoLock lock(Lock());
    std::vector<LibraryDTOPtr> libraries;
    GetLibsOfProductNode(libraries, productType, productVersion);
    for (const LibraryDTOPtr& lib : libraries) ids.emplace_back(lib->GetLibId(), lib->GetLibVersion());
}

void LibraryDataDTO::SplitServerLibList(const std::vector<LibIdVersion>& serverLibs, std::vector<LibIdVersion>& found,
                                        std::vector<LibIdVersion>& missing) {
    LibraryDTOPtrMap all;
    // No map: every record counts as missing.
    LibService::GetAllLibMap(all);
    std::set<const LibraryDTO*> appended;
    for (const LibIdVersion& record : serverLibs) {
        auto it = all.find(MakeLibKey(record.GetLibId(), record.GetLibVersion()));
        if (it == all.end() || !it->second) {
            missing.push_back(record);
            continue;
        }
        if (appended.insert(it->second.get()).second)
            found.emplace_back(it->second->GetLibId(), it->second->GetLibVersion());
    }
}

bool LibraryDataDTO::BuildProductTreeOfServerLibs(const std::vector<LibIdVersion>& serverLibs, TiXmlElement* root) {
    std::vector<LibIdVersion> found, missing;
    SplitServerLibList(serverLibs, found, missing);
    std::vector<LibraryDTOPtr> libraries = SyncGetLibsByIdVersion(found);
    SortByProductTreeOrder(libraries);
    return AppendLibsToProductTree(libraries, root);
}
