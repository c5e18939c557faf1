// Streams a navi.xml to find the attributes of one topic by id, without
// building a document (the notes store reads topics this way).
#pragma once

#include <string>

#include "utils/XmlRunnable.h"

class SaxParseNaviAttrDao : public XmlRunnable {
public:
    // The wanted topic id (UTF-8).
    explicit SaxParseNaviAttrDao(const std::string& topicId);

    // The first topic element whose id equals the wanted one, exactly.
    void StartElement(const char* name, const char** attributes) override;
    void EndElement(const char* name) override;

    bool IsFound() const { return m_bFound; }
    const std::string& GetUrl() const { return m_strUrl; }
    const std::string& GetLibId() const { return m_strLibId; }
    const std::string& GetLibVersion() const { return m_strLibVersion; }

private:
    std::string m_strTopicId;
    bool m_bFound = false;
    std::string m_strUrl;
    std::string m_strLibId;
    std::string m_strLibVersion;
};
