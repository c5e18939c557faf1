// One hit of a search, carried from the searches to the page writers: the
// topic and its library, the texts shown (highlighted where the searches
// say), the score text and the type display. Held by value; copies are
// deep.
#pragma once

#include "utils/core/StdString.h"

// A plain record: each setter stores its text as given and touches no other field, so values that
// belong together, such as library id, name and version, must be set together by the caller. It
// has no lock, so a hit that one thread changes while another reads it needs outside
// synchronisation.
class SearchResultDTO {
public:
    // Only the format and the score get a starting text here; the other fields are
    // default-constructed.
    SearchResultDTO();

    // The getters return copies, so editing a returned text leaves the hit unchanged until it is
    // passed back through the setter.
    StdString GetTopicId() const { return m_strTopicId; }
    void SetTopicId(const StdString& v) { m_strTopicId = v; }
    StdString GetTitle() const { return m_strTitle; }
    void SetTitle(const StdString& v) { m_strTitle = v; }
    // The file extension with its dot.
    StdString GetFormat() const { return m_strFormat; }
    // The dot is not added here: passing "html" stores "html", which differs from the default
    // ".html".
    void SetFormat(const StdString& v) { m_strFormat = v; }
    StdString GetTopicUrl() const { return m_strTopicUrl; }
    void SetTopicUrl(const StdString& v) { m_strTopicUrl = v; }
    StdString GetSummary() const { return m_strSummary; }
    void SetSummary(const StdString& v) { m_strSummary = v; }
    StdString GetContents() const { return m_strContents; }
    void SetContents(const StdString& v) { m_strContents = v; }
    StdString GetProductType() const { return m_strProductType; }
    void SetProductType(const StdString& v) { m_strProductType = v; }
    StdString GetProductVersion() const { return m_strProductVersion; }
    void SetProductVersion(const StdString& v) { m_strProductVersion = v; }
    StdString GetSize() const { return m_strSize; }
    void SetSize(const StdString& v) { m_strSize = v; }
    StdString GetScore() const { return m_strScore; }
    // The score is text with its percent sign, as in "0.01%". Comparing two scores as strings
    // misorders them, since "9%" sorts after "10%"; convert them to numbers first.
    void SetScore(const StdString& v) { m_strScore = v; }
    StdString GetLibId() const { return m_strLibId; }
    void SetLibId(const StdString& v) { m_strLibId = v; }
    StdString GetLibName() const { return m_strLibName; }
    void SetLibName(const StdString& v) { m_strLibName = v; }
    // "virtualFolder" for a document of a virtual folder.
    StdString GetLibVersion() const { return m_strLibVersion; }
    void SetLibVersion(const StdString& v) { m_strLibVersion = v; }
    StdString GetQuery() const { return m_strQuery; }
    void SetQuery(const StdString& v) { m_strQuery = v; }
    StdString GetKeyword() const { return m_strKeyword; }
    void SetKeyword(const StdString& v) { m_strKeyword = v; }
    StdString GetTopicPath() const { return m_strTopicPath; }
    // Independent of the topic URL: setting one does not update the other.
    void SetTopicPath(const StdString& v) { m_strTopicPath = v; }
    StdString GetOriginKeyword() const { return m_strOriginKeyword; }
    // Kept apart from the keyword, so replacing the keyword leaves this text as it was.
    void SetOriginKeyword(const StdString& v) { m_strOriginKeyword = v; }
    StdString GetTypeDisplay() const { return m_strTypeDisplay; }
    void SetTypeDisplay(const StdString& v) { m_strTypeDisplay = v; }
    StdString GetProdFeature() const { return m_strProdFeature; }
    void SetProdFeature(const StdString& v) { m_strProdFeature = v; }

private:
    StdString m_strTopicId;
    StdString m_strTitle;
    // Members are initialised in declaration order, whatever the order of the constructor's list;
    // keep the format ahead of the score so that the two agree.
    StdString m_strFormat;
    StdString m_strTopicUrl;
    StdString m_strSummary;
    StdString m_strContents;
    StdString m_strReserved;  // never filled
    StdString m_strProductType;
    StdString m_strProductVersion;
    StdString m_strSize;
    StdString m_strScore;
    StdString m_strLibId;
    StdString m_strLibName;
    StdString m_strLibVersion;
    StdString m_strQuery;
    StdString m_strKeyword;
    StdString m_strTopicPath;
    StdString m_strOriginKeyword;
    StdString m_strTypeDisplay;
    StdString m_strProdFeature;
};
