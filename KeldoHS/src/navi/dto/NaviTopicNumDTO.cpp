#include "navi/dto/NaviTopicNumDTO.h"

#include <tinyxml.h>

#include "utils/core/Log.h"

namespace {

// The root of the document, with the operation's own log lines.
const TiXmlElement* LoadRoot(const char* operation, const std::string& path, NaviDocumentPtr& doc) {
    doc = DomHandleXML::LoadNaviDocument(path);
    if (!doc) {
        LOG_ERROR("%s, navi.xml:[%s] load error.", operation, path.c_str());
        return nullptr;
    }
    const TiXmlElement* root = doc->RootElement();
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

const TiXmlElement* FirstTopic(const TiXmlElement* parent) {
    return parent->FirstChildElement("topic");
}

const TiXmlElement* NextTopic(const TiXmlElement* topic) {
    return topic->NextSiblingElement("topic");
}

// The topics of a sibling run and all below them.
int CountRun(const TiXmlElement* first) {
    int count = 0;
    for (const TiXmlElement* el = first; el; el = NextTopic(el)) count += 1 + CountRun(FirstTopic(el));
    return count;
}

// Pre-order search; count holds the topics visited.
bool FindId(const TiXmlElement* parent, const std::string& id, int& count) {
    for (const TiXmlElement* el = FirstTopic(parent); el; el = NextTopic(el)) {
        ++count;
        const char* value = el->Attribute("id");
        if (value && id == value) return true;
        if (FindId(el, id, count)) return true;
    }
    return false;
}

const TiXmlElement* FindNum(const TiXmlElement* parent, int& left, std::string& hib) {
    int position = 0;
    for (const TiXmlElement* el = FirstTopic(parent); el; el = NextTopic(el)) {
        const std::string here = hib + "." + std::to_string(++position);
        if (--left == 0) {
            hib = here;
            return el;
        }
        std::string below = here;
        if (const TiXmlElement* found = FindNum(el, left, below)) {
            hib = below;
            return found;
        }
    }
    return nullptr;
}

}  // namespace

int NaviTopicNumDTO::GetTotalTopicNum(const std::string& naviPath) {
    NaviDocumentPtr doc;
    const TiXmlElement* root = LoadRoot("GetTotalTopicNum", naviPath, doc);
    return root ? CountRun(FirstTopic(root)) : 0;
}

int NaviTopicNumDTO::GetNumByTopicId(const std::string& naviPath, const std::string& topicId) {
    NaviDocumentPtr doc;
    const TiXmlElement* root = LoadRoot("GetNumByTopicId", naviPath, doc);
    if (!root) return 0;
    int count = 0;
    return FindId(root, topicId, count) ? count : 0;
}

int NaviTopicNumDTO::GetNumByHiberarchy(const std::string& naviPath, const std::string& hib) {
    NaviDocumentPtr doc;
    const TiXmlElement* root = LoadRoot("GetNumByHiberarchy", naviPath, doc);
    if (!root) return 0;
    // Empty pieces are skipped here, unlike in the tree builder.
    const std::vector<int> pieces = DomHandleXML::SplitHib(hib, true);
    int count = 0;
    size_t next = 0;
    const TiXmlElement* level = root;
    while (next < pieces.size() && level) {
        const TiXmlElement* matched = nullptr;
        int position = 0;
        for (const TiXmlElement* el = FirstTopic(level); el; el = NextTopic(el)) {
            ++count;
            if (++position == pieces[next]) {
                matched = el;
                break;
            }
            count += CountRun(FirstTopic(el));
        }
        if (!matched) break;
        ++next;
        level = matched;
    }
    return count;
}

const TiXmlElement* NaviTopicNumDTO::FindTopicNodeByNum(const std::string& naviPath, int num, std::string& hib,
                                                        NaviDocumentPtr& document) {
    const TiXmlElement* root = LoadRoot("FindTopicNodeByNum", naviPath, document);
    if (!root || num < 1) return nullptr;
    int left = num;
    return FindNum(root, left, hib);
}
