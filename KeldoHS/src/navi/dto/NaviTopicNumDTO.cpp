/*
 * Turns a topic into its document-order number and back by walking the topic elements of a cached
 * navi.xml. Each public method first gets the root through LoadRoot, which logs under the caller's
 * name and yields null for a missing document, a missing root or a root other than topics.
 * Recursive helpers then count or search below it. The elements belong to the document, so its
 * NaviDocumentPtr has to stay in scope while they are used.
 */
#include "navi/dto/NaviTopicNumDTO.h"

#include "utils/core/Log.h"

namespace {

// The root of the document, with the operation's own log lines.
NaviElement LoadRoot(const char* operation, const std::string& path, NaviDocumentPtr& doc) {
    doc = DomHandleXML::LoadNaviDocument(path);
    if (!doc) {
        LOG_ERROR("%s, navi.xml:[%s] load error.", operation, path.c_str());
        return nullptr;
    }
    const NaviElement root = doc->RootElement();
    if (!root) {
        LOG_ERROR("%s, navi.xml:[%s] root is null.", operation, path.c_str());
        return nullptr;
    }
    if (root->ValueStr() != "topics") {
        LOG_ERROR("%s, navi.xml:[%s] root element isn't topics.", operation, path.c_str());
        return nullptr;
    }
    return root;
}

NaviElement FirstTopic(NaviElement parent) {
    return parent->FirstChildElement("topic");
}

NaviElement NextTopic(NaviElement topic) {
    return topic->NextSiblingElement("topic");
}

// The topics of a sibling run and all below them.
int CountRun(NaviElement first) {
    // A lone topic with two childless children gives 1 + 2 = 3.
    int count = 0;
    for (NaviElement el = first; el; el = NextTopic(el)) count += 1 + CountRun(FirstTopic(el));
    return count;
}

// Pre-order search; count holds the topics visited.
bool FindTopic(NaviElement parent, NaviElement target, int& count) {
    for (NaviElement el = FirstTopic(parent); el; el = NextTopic(el)) {
        ++count;
        if (el == target) return true;
        if (FindTopic(el, target, count)) return true;
    }
    return false;
}

// Counts left down to 0 in pre-order. hib comes in as the parent's prefix and changes only on
// success. With left 3 and a first topic of two children, left is 2 at .1, 1 at .1.1 and 0 at
// .1.2.
NaviElement FindNum(NaviElement parent, int& left, std::string& hib) {
    int position = 0;
    for (NaviElement el = FirstTopic(parent); el; el = NextTopic(el)) {
        const std::string here = hib + "." + std::to_string(++position);
        if (--left == 0) {
            hib = here;
            return el;
        }
        std::string below = here;
        if (const NaviElement found = FindNum(el, left, below)) {
            hib = below;
            return found;
        }
    }
    return nullptr;
}

}  // namespace

int NaviTopicNumDTO::GetTotalTopicNum(const std::string& naviPath) {
    NaviDocumentPtr doc;
    const NaviElement root = LoadRoot("GetTotalTopicNum", naviPath, doc);
    return root ? CountRun(FirstTopic(root)) : 0;
}

int NaviTopicNumDTO::GetNumByTopicId(const std::string& naviPath, const std::string& topicId) {
    NaviDocumentPtr doc;
    const NaviElement root = LoadRoot("GetNumByTopicId", naviPath, doc);
    if (!root) return 0;
    // The first topic of the id in document order, from the index; its
    // number counted without reading the topics before it.
    const std::vector<NaviElement> found = DomHandleXML::TopicsWithId(doc, topicId);
    int count = 0;
    // A failed FindTopic leaves count at the topics visited, so count stands only when it returned
    // true.
    return !found.empty() && FindTopic(root, found.front(), count) ? count : 0;
}

int NaviTopicNumDTO::GetNumByHiberarchy(const std::string& naviPath, const std::string& hib) {
    NaviDocumentPtr doc;
    const NaviElement root = LoadRoot("GetNumByHiberarchy", naviPath, doc);
    if (!root) return 0;
    // Empty pieces are skipped here, unlike in the tree builder.
    const std::vector<int> pieces = DomHandleXML::SplitHib(hib, true);
    int count = 0;
    size_t next = 0;
    NaviElement level = root;
    while (next < pieces.size() && level) {
        NaviElement matched;
        int position = 0;
        for (NaviElement el = FirstTopic(level); el; el = NextTopic(el)) {
            ++count;
            if (++position == pieces[next]) {
                matched = el;
                break;
            }
            // A topic passed over counts with its whole subtree. For 2.1, with two topics under
            // the first: 1 + 2 = 3, then 4 at topic 2 and 5 at its first child.
            count += CountRun(FirstTopic(el));
        }
        if (!matched) break;
        ++next;
        level = matched;
    }
    return count;
}

NaviElement NaviTopicNumDTO::FindTopicNodeByNum(const std::string& naviPath, int num, std::string& hib,
                                                NaviDocumentPtr& document) {
    const NaviElement root = LoadRoot("FindTopicNodeByNum", naviPath, document);
    // A number past the last topic runs FindNum to its end: null, with hib unchanged.
    if (!root || num < 1) return nullptr;
    int left = num;
    return FindNum(root, left, hib);
}
