// Merging the navigation of extension libraries into their target's
// navi.xml, and giving a library its unmerged navigation back.
#include <tinyxml.h>

#include "libraries/dao/LibDao.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kNaviEntry = "resources/navi.xml";
const char* const kBaseSuffix = ".base";

// A missing attribute and an empty one both read as empty text, so the comparisons in this file
// treat them as equal.
std::string Attr(const TiXmlElement& e, const char* name) {
    const char* v = e.Attribute(name);
    return v ? v : std::string();
}

// The first topic element below node (document order) with that id.
TiXmlElement* FindTopic(TiXmlNode* node, const std::string& id) {
    for (TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // An element is tested before its children and they before its next sibling. Elements with
        // another name never match but are still searched, so a topic nested inside one is found.
        if (e->ValueStr() == "topic" && Attr(*e, "id") == id) return e;
        if (TiXmlElement* found = FindTopic(e, id)) return found;
    }
    return nullptr;
}

// Looks at direct children only and returns the first match. The comparison comes in as a pointer
// because IsSameTopic is private to LibDao and cannot be named from this free function.
TiXmlElement* FindSameChild(TiXmlNode& parent, const TiXmlElement& topic,
                            bool (*same)(const TiXmlElement&, const TiXmlElement&)) {
    for (TiXmlElement* c = parent.FirstChildElement(); c; c = c->NextSiblingElement())
        if (same(*c, topic)) return c;
    return nullptr;
}

bool Installed(const std::string& libId, const std::string& libVersion, LibraryDTOPtr& lib) {
    lib =
        LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(Utf8ToWString(libId), Utf8ToWString(libVersion));
    return lib != nullptr;
}
}  // namespace

bool LibDao::IsSameTopic(const TiXmlElement& a, const TiXmlElement& b) {
    if (Attr(a, "txt") != Attr(b, "txt")) return false;
    std::string ua = Attr(a, "url"), ub = Attr(b, "url");
    // Only one "./" is dropped: "./a.html" equals "a.html", but "././a.html" becomes "./a.html"
    // and stays different.
    if (ua.compare(0, 2, "./") == 0) ua.erase(0, 2);
    if (ub.compare(0, 2, "./") == 0) ub.erase(0, 2);
    return ua == ub;
}

bool LibDao::MergeNavi(const LibraryDTOPtr& ext, const LibraryDTOPtr& target) {
    if (!ext || !target) return false;
    const std::string targetFile = target->GetNaviPath();
    Jquery doc;
    if (!doc.LoadFile(targetFile, true) || !doc.GetDocument()) {
        LOG_ERROR("MergeNavi, loading [%s] failed.", targetFile.c_str());
        return false;
    }
    const std::string unmerged = targetFile + kBaseSuffix;
    // Copied only when absent. On a later merge the target file already holds merged topics, and
    // copying it again would lose the original order that DealWithTargetAfter reads.
    if (!HFile::IsPathExist(unmerged) && !HFileEx::CopyFileAtomic(targetFile, unmerged)) {
        LOG_ERROR("MergeNavi, copy file:[%s] to file:[%s] failed.", targetFile.c_str(), unmerged.c_str());
        return false;
    }
    std::set<const LibraryDTO*> path;
    // At the first level the target's document is both the one searched for the topic and the one
    // that takes topics without a target. All changes stay in memory until the save below, so a
    // failed merge leaves the file alone.
    if (!MergeExtensionNavi(ext, *doc.GetDocument(), *doc.GetDocument(), unmerged, path)) {
        LOG_ERROR("Merge [%s][%s][%s] and [%s][%s][%s] navi failed.", WideToUtf8(ext->GetLibId()).c_str(),
                  WideToUtf8(ext->GetLibVersion()).c_str(), ext->GetLibPath().c_str(),
                  WideToUtf8(target->GetLibId()).c_str(), WideToUtf8(target->GetLibVersion()).c_str(),
                  target->GetLibPath().c_str());
        return false;
    }
    HFile::SetWritable(targetFile);
    if (!Jquery::SaveFile(targetFile, doc.GetDocument())) {
        LOG_ERROR("MergeNavi, save [%s] failed.", targetFile.c_str());
        return false;
    }
    return true;
}

bool LibDao::MergeExtensionNavi(const LibraryDTOPtr& ext, TiXmlDocument& search, TiXmlDocument& root,
                                const std::string& unmerged, std::set<const LibraryDTO*>& path) {
    // An extension that (through others) extends itself is merged once.
    if (!path.insert(ext.get()).second) {
        LOG_ERROR("merge navi.xml [%s %s]: the extension extends itself.", WideToUtf8(ext->GetLibId()).c_str(),
                  WideToUtf8(ext->GetLibVersion()).c_str());
        return true;
    }
    // The navigation comes from the top library, while the list of extensions, the level and the
    // target topic still come from ext itself.
    LibraryDTOPtr top = ext->GetTopLib();
    if (!top) top = ext;
    const std::string extFile = top->GetNaviPath();
    Jquery extDoc;
    if (!extDoc.LoadFile(extFile, true) || !extDoc.GetDocument()) {
        LOG_ERROR("loading [%s] failed.", extFile.c_str());
        return false;
    }
    // Deeper extensions go into extDoc first, so they travel along when extDoc is merged below.
    // Those that name no topic found in extDoc skip it and go straight to root, the outermost
    // target.
    for (const LibraryDTOPtr& sub : LibraryDataDTO::GetInstance()->SyncGetExtList(ext)) {
        if (!sub) continue;
        // Set before the merge because MergeTopic compares these levels: below an extension of
        // level 1, its own extensions get level 2 and rank behind it.
        sub->SetExtLevel(ext->GetExtLevel() + 1);
        if (!MergeExtensionNavi(sub, *extDoc.GetDocument(), root, extFile, path)) return false;
    }
    if (!MergeIntoTarget(*extDoc.GetDocument(), search, root, *ext, unmerged)) {
        LOG_ERROR("merge navi.xml [%s %s] and parent fail", WideToUtf8(top->GetLibId()).c_str(),
                  WideToUtf8(top->GetLibVersion()).c_str());
        return false;
    }
    // The set holds only the chain being merged now, so an extension reached through two separate
    // branches is merged in both; only a return to one still open is skipped.
    path.erase(ext.get());
    return true;
}

bool LibDao::MergeIntoTarget(TiXmlDocument& source, TiXmlDocument& search, TiXmlDocument& root, const LibraryDTO& ext,
                             const std::string& unmerged) {
    TiXmlElement* sourceRoot = source.RootElement();
    if (!sourceRoot) {
        LOG_ERROR("source xml root element does not exist.");
        return false;
    }
    TiXmlElement* searchRoot = search.RootElement();
    if (!searchRoot) {
        LOG_ERROR("destination xml root element does not exist.");
        return false;
    }
    const std::string topicId = WideToUtf8(ext.GetTargetTopicId());
    if (topicId.empty()) return MergeAtRoot(source, root);
    TiXmlElement* anchor = FindTopic(searchRoot, topicId);
    // A target topic that is not in the searched document is no error; the extension's topics then
    // go to the root.
    if (!anchor) return MergeAtRoot(source, root);
    std::string position = WideToUtf8(ext.GetTargetPosition());
    // Turns "after" into one of the two forms the loop can insert, and may move anchor to another
    // element, so the container is worked out only afterwards.
    if (!DealWithTargetAfter(unmerged, position, anchor, topicId)) return false;
    TiXmlNode* container = position == "2" ? anchor : anchor->Parent();
    if (position == "1" || !container) return true;
    for (const TiXmlElement* child = sourceRoot->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // A topic the container already has is merged where it stands, whatever the position asks.
        // Others keep their order: A then B with position "0" and anchor X gives A, B, X. The
        // document inserts copies, so source stays intact.
        if (TiXmlElement* same = FindSameChild(*container, *child, &LibDao::IsSameTopic))
            MergeTopic(*child, *same);
        else if (position == "0")
            container->InsertBeforeChild(anchor, *child);
        else
            container->InsertEndChild(*child);
    }
    return true;
}

// Inserting right behind the topic would reverse successive extensions. With X, Y in the unmerged
// file, the first extension's A gives X, A, Y; placing the next one's B before Y gives X, A, B, Y,
// whereas placing it directly after X would give X, B, A, Y.
bool LibDao::DealWithTargetAfter(const std::string& unmerged, std::string& position, TiXmlElement*& anchor,
                                 const std::string& topicId) {
    if (position != "1") return true;
    Jquery doc;
    if (!doc.LoadFile(unmerged, true) || !doc.GetDocument()) {
        LOG_ERROR("DealWithTargetAfter, loading [%s] failed.", unmerged.c_str());
        return false;
    }
    TiXmlElement* root = doc.GetDocument()->RootElement();
    if (!root) {
        LOG_ERROR("DealWithTargetAfter, xml:[%s] root element does not exist.", unmerged.c_str());
        return false;
    }
    TiXmlElement* before = FindTopic(root, topicId);
    if (!before) return false;
    const TiXmlElement* follower = before->NextSiblingElement();
    // The topic was the last of its siblings, so "after" means the end of its parent. Anchor
    // becomes that parent because position "2" inserts inside the anchor.
    if (!follower) {
        TiXmlElement* parent = anchor->Parent() ? anchor->Parent()->ToElement() : nullptr;
        if (!parent) return false;
        position = "2";
        anchor = parent;
        return true;
    }
    position = "0";
    static const char* const kKeys[] = {"id", "txt", "url", "libId", "libVersion"};
    // The follower is looked for among the later siblings in the current document. All five
    // attributes must agree, and url is compared exactly here, without the "./" rule of
    // IsSameTopic.
    for (TiXmlElement* e = anchor->NextSiblingElement(); e; e = e->NextSiblingElement()) {
        bool equal = true;
        for (const char* key : kKeys) equal = equal && Attr(*e, key) == Attr(*follower, key);
        if (equal) {
            anchor = e;
            return true;
        }
    }
    // Without the follower there is no place to insert, and the false travels up through
    // MergeIntoTarget until MergeNavi gives up without saving.
    return false;
}

bool LibDao::MergeAtRoot(TiXmlDocument& source, TiXmlDocument& dest) {
    TiXmlElement* destRoot = dest.RootElement();
    if (!destRoot) {
        LOG_ERROR("base/patch xml root element does not exist.");
        return false;
    }
    TiXmlElement* sourceRoot = source.RootElement();
    if (!sourceRoot) {
        LOG_ERROR("source xml root element does not exist.");
        return false;
    }
    // Only the children of the two roots are merged; the attributes of the target's root element
    // stay as they are.
    MergeChildren(*sourceRoot, *destRoot);
    return true;
}

void LibDao::MergeTopic(const TiXmlElement& source, TiXmlElement& dest) {
    // A topic lacking either part of its library identity takes the source's without any registry
    // lookup.
    bool takeIdentity = !dest.Attribute("libId") || !dest.Attribute("libVersion");
    if (!takeIdentity && source.Attribute("libId")) {
        LibraryDTOPtr destLib, sourceLib;
        const bool destInstalled = Installed(Attr(dest, "libId"), Attr(dest, "libVersion"), destLib);
        const bool sourceInstalled = Installed(Attr(source, "libId"), Attr(source, "libVersion"), sourceLib);
        // The library nearer to the target owns the topic: a source of level 1 replaces a
        // registered owner of level 2, while equal levels keep the present one. An owner that is
        // no longer registered always gives way to a source that carries a libId.
        takeIdentity = !destInstalled || (sourceInstalled && sourceLib->GetExtLevel() < destLib->GetExtLevel());
    }
    if (takeIdentity) {
        // A missing attribute reads as the empty text; leaving it missing
        // keeps a second merge of the same file from changing its bytes.
        for (const char* key : {"libId", "libVersion", "id"}) {
            if (const char* v = source.Attribute(key))
                dest.SetAttribute(key, v);
            else
                dest.RemoveAttribute(key);
        }
    }
    if (!source.FirstChildElement()) return;
    if (dest.FirstChildElement()) {
        MergeChildren(source, dest);
        return;
    }
    // A topic without child elements takes the source's children as they are. MergeChildren would
    // compare each with those just added and fold two equal ones into one; here both are kept.
    for (const TiXmlElement* c = source.FirstChildElement(); c; c = c->NextSiblingElement()) dest.InsertEndChild(*c);
}

// Works down the tree together with MergeTopic. Existing children keep their order and new ones go
// to the end: B, C merged into A, C gives A, C, B, with the two C topics merged.
void LibDao::MergeChildren(const TiXmlElement& source, TiXmlElement& dest) {
    for (const TiXmlElement* c = source.FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (TiXmlElement* same = FindSameChild(dest, *c, &LibDao::IsSameTopic))
            MergeTopic(*c, *same);
        else
            dest.InsertEndChild(*c);
    }
}

bool LibDao::RestoreNavi(const LibraryDTOPtr& lib) {
    if (!lib) return false;
    // Set before the package is opened, so the state remains even when the restoring fails.
    lib->SetCompareState(kCompareStateRestored);
    const std::string libPath = lib->GetLibPath();
    ZipFile zip;
    if (!zip.Open(libPath)) {
        LOG_ERROR("Can't open [%s].", libPath.c_str());
        return false;
    }
    bool done = true;
    // The exception is caught here so that the archive is still closed and the caller gets false
    // instead of a throw.
    try {
        zip.UnzipFile(kNaviEntry, lib->GetNaviPath());
    } catch (const ZipException& e) {
        LOG_ERROR("unpacking navi.xml failed. Reason:[%s]; Path:[%s]", e.GetReason().c_str(), libPath.c_str());
        done = false;
    }
    zip.Close();
    return done;
}
