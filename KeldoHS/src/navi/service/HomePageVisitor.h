// Walks a navi.xml for a library's home topic: the first topic element
// whose file an installed package of the library's chain holds, or, when no
// package holds it, whose libId and libVersion name an installed library.
#pragma once

#include <tinyxml.h>

#include <memory>

#include "utils/core/StdString.h"

class HomePageVisitor : public TiXmlVisitor {
public:
    HomePageVisitor(const StdString& libId, const StdString& libVersion);

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;

    bool IsFound() const { return m_bFound; }
    // The found topic (a copy owned by the visitor), or null.
    const TiXmlElement* GetTopic() const { return m_pTopic.get(); }
    const StdString& GetTocLibId() const { return m_strTocLibId; }
    const StdString& GetTocLibVersion() const { return m_strTocLibVersion; }

private:
    StdString m_strLibId;
    StdString m_strLibVersion;
    bool m_bFound = false;
    StdString m_strTocLibId;
    StdString m_strTocLibVersion;
    std::unique_ptr<TiXmlElement> m_pTopic;
};
