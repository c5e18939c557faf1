/*
 * Copies url, libId and libVersion from the first matching topic start tag into the fields the
 * getters read; tags after it change nothing.
 */
#include "navi/dao/SaxParseNaviAttrDao.h"

#include <cstring>

SaxParseNaviAttrDao::SaxParseNaviAttrDao(const std::string& topicId) : m_strTopicId(topicId) {}

void SaxParseNaviAttrDao::StartElement(const char* name, const char** attributes) {
    if (m_bFound || !name || std::strcmp(name, "topic") != 0 || !attributes) return;
    std::string id, url, libId, libVersion;
    for (const char** a = attributes; a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], "id") == 0)
            id = a[1];
        else if (std::strcmp(a[0], "url") == 0)
            url = a[1];
        else if (std::strcmp(a[0], "libId") == 0)
            libId = a[1];
        else if (std::strcmp(a[0], "libVersion") == 0)
            libVersion = a[1];
    }
    // An attribute the tag lacks stays empty, so a topic without an id matches only an empty
    // wanted id.
    if (id != m_strTopicId) return;
    m_bFound = true;
    m_strUrl = url;
    m_strLibId = libId;
    m_strLibVersion = libVersion;
}

void SaxParseNaviAttrDao::EndElement(const char*) {}
