// Topic numbers over a library's navi.xml: the 1-based position of a topic
// element in document order (a topic before its children, its children
// before its next sibling). Only topic elements are counted or entered.
// Reads go through the shared document cache.
#pragma once

#include <string>

#include "navi/service/DomHandleXML.h"

class NaviTopicNumDTO {
public:
    // 0 on failure.
    int GetTotalTopicNum(const std::string& naviPath);
    // The number of the first topic with the id (exact); 0 when none.
    int GetNumByTopicId(const std::string& naviPath, const std::string& topicId);
    // The number the hib reaches ("." separated, empty pieces skipped); past
    // the last child of a level, the last topic walked.
    int GetNumByHiberarchy(const std::string& naviPath, const std::string& hib);
    // The topic of the number, or null; its hib is appended to hib with a
    // leading "." (".1.2"). document keeps the answer's document alive.
    NaviElement FindTopicNodeByNum(const std::string& naviPath, int num, std::string& hib, NaviDocumentPtr& document);
};
