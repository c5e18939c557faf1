// The navigation of a package built from a folder: the topic tree of the
// folder's pages, or a base library's navigation taken over by a patch,
// and the lists made from it (home page, md5.xml items).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

class TiXmlElement;

class KpgNavi {
public:
    KpgNavi();
    ~KpgNavi();

    // The tree of the pages under srcDir (files: the relative paths of every
    // file under it, each already checked).
    void BuildFromFolder(const std::string& srcDir, const std::vector<std::string>& files, const std::string& libId,
                         const std::string& libVersion);
    // The base's navi.xml, with this package's identity on the topics whose
    // page is one of files; false with the reason when it cannot be read.
    bool TakeOverBase(const std::string& baseNaviPath, const std::set<std::string>& files, const std::string& libId,
                      const std::string& libVersion, std::string& error);
    // A ready navi.xml, read only for the home page and md5.xml (it may be
    // broken on purpose: then there are no topics).
    void ReadGiven(const std::string& naviPath);

    const TiXmlElement& Root() const { return *m_root; }
    // Every topic element in document order.
    std::vector<const TiXmlElement*> Topics() const;
    // The package path of the first topic's page; empty without topics.
    std::string HomePage() const;
    // md5.xml: one item per topic with its library, url and id.
    std::string Md5Xml() const;
    // "" or the reason two pages share a topic id.
    std::string DuplicateIdError() const;

    static bool IsTopicFile(const std::string& name);
    static std::string TopicId(const std::string& path);
    // The page's <title> text, or "" when it has none.
    static std::string PageTitle(const std::string& pagePath);
    // A page's bytes as UTF-8 text (UTF-16 by its byte-order mark, UTF-8 as
    // it is, else GBK).
    static std::string PageText(const std::string& bytes);
    // HTML character references decoded as in titles.
    static std::string DecodeHtmlReferences(const std::string& utf8);

private:
    void AddFolder(const std::string& folder, TiXmlElement& parent);
    void AddEntries(const std::string& folder, TiXmlElement& parent, const std::string& skip);
    void AddTopic(const std::string& path, TiXmlElement& parent, TiXmlElement** added);

    std::unique_ptr<TiXmlElement> m_root;
    std::string m_src, m_libId, m_libVersion;
    // The relative paths of the folder's files, in byte order.
    std::vector<std::string> m_files;
};
