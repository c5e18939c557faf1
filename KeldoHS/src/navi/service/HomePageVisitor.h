// Walks a navi.xml for a library's home topic: the first topic element
// whose file an installed package of the library's chain holds, or, when no
// package holds it, whose libId and libVersion name an installed library.
// Told every element in document order; false once it has found it.
#pragma once

#include "navi/service/NaviTree.h"
#include "utils/core/StdString.h"

class HomePageVisitor {
public:
    HomePageVisitor(const StdString& libId, const StdString& libVersion);

    bool VisitEnter(const NaviElement& element);

    bool IsFound() const { return m_bFound; }
    // The found topic (of the tree walked, held by the walker), or null.
    NaviElement GetTopic() const { return m_topic; }
    const StdString& GetTocLibId() const { return m_strTocLibId; }
    const StdString& GetTocLibVersion() const { return m_strTocLibVersion; }

private:
    StdString m_strLibId;
    StdString m_strLibVersion;
    bool m_bFound = false;
    StdString m_strTocLibId;
    StdString m_strTocLibVersion;
    NaviElement m_topic;
};
