// The parameters of one topic request, in a fixed order: the browsed
// library, the library whose package holds the topic's file (TOC library),
// the topic path inside the package (UTF-8, beginning with "resources/"),
// hib and id, the home page and the topic URL built from them.
#pragma once

#include <string>

#include "utils/core/StdString.h"

// Carries the values of a single request from the code that fills them in to the code that reads
// them. Setters store what they are given without checking it or deriving another field, so
// changing a library or the path leaves a topic URL set earlier as it was. The text getters hand
// out references to the members: they end with the object and show a later Set. There is no lock,
// so an object must not be written while another thread uses it.
class TopicBrowseDTO {
public:
    const StdString& GetProductVer() const { return m_strProductVer; }
    void SetProductVer(const StdString& v) { m_strProductVer = v; }
    const StdString& GetLibId() const { return m_strLibId; }
    void SetLibId(const StdString& v) { m_strLibId = v; }
    const StdString& GetLibVersion() const { return m_strLibVersion; }
    void SetLibVersion(const StdString& v) { m_strLibVersion = v; }
    const StdString& GetLibName() const { return m_strLibName; }
    void SetLibName(const StdString& v) { m_strLibName = v; }
    const StdString& GetTocLibId() const { return m_strTocLibId; }
    void SetTocLibId(const StdString& v) { m_strTocLibId = v; }
    const StdString& GetTocLibVersion() const { return m_strTocLibVersion; }
    void SetTocLibVersion(const StdString& v) { m_strTocLibVersion = v; }
    // A std::string, as are the home page and the topic URL; the other text fields are StdString,
    // so moving text between the two kinds needs a conversion.
    const std::string& GetTopicPath() const { return m_strTopicPath; }
    void SetTopicPath(const std::string& v) { m_strTopicPath = v; }
    const StdString& GetHib() const { return m_strHib; }
    void SetHib(const StdString& v) { m_strHib = v; }
    const StdString& GetTopicId() const { return m_strTopicId; }
    void SetTopicId(const StdString& v) { m_strTopicId = v; }
    const StdString& GetUi() const { return m_strUi; }
    void SetUi(const StdString& v) { m_strUi = v; }
    const StdString& GetFe() const { return m_strFe; }
    void SetFe(const StdString& v) { m_strFe = v; }
    const std::string& GetHomePage() const { return m_strHomePage; }
    void SetHomePage(const std::string& v) { m_strHomePage = v; }
    const std::string& GetTopicUrl() const { return m_strTopicUrl; }
    void SetTopicUrl(const std::string& v) { m_strTopicUrl = v; }
    const StdString& GetLanguage() const { return m_strLanguage; }
    void SetLanguage(const StdString& v) { m_strLanguage = v; }
    int GetReget() const { return m_nReget; }
    void SetReget(int v) { m_nReget = v; }
    bool IsTopicPathParsed() const { return m_bTopicPathParsed; }
    void SetTopicPathParsed(bool v) { m_bTopicPathParsed = v; }
    const StdString& GetKeyword() const { return m_strKeyword; }
    void SetKeyword(const StdString& v) { m_strKeyword = v; }

private:
    StdString m_strProductVer;
    StdString m_strLibId;
    StdString m_strLibVersion;
    StdString m_strLibName;
    StdString m_strTocLibId;
    StdString m_strTocLibVersion;
    std::string m_strTopicPath;
    StdString m_strHib;
    StdString m_strTopicId;
    StdString m_strUi;
    // The one text field with a start value of its own: when nobody sets it, it reads as "0".
    StdString m_strFe = StdString(u"0");
    std::string m_strHomePage;
    std::string m_strTopicUrl;
    StdString m_strLanguage;
    int m_nReget = 0;
    // Independent of the path field: SetTopicPath does not reset it, so a caller that replaces the
    // path has to set this too when the answer changes.
    bool m_bTopicPathParsed = false;
    StdString m_strKeyword;
};
