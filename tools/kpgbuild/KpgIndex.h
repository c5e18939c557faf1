// The search index of a package built from its pages: one document per
// navigation topic whose page the package holds, written into a temporary
// folder that lives as long as this object (the package stores its files
// from there).
#pragma once

#include <map>
#include <set>
#include <string>

#include "KpgOptions.h"

class KpgNavi;

class KpgIndex {
public:
    KpgIndex() = default;
    ~KpgIndex();
    KpgIndex(const KpgIndex&) = delete;
    KpgIndex& operator=(const KpgIndex&) = delete;

    // Writes the index of the topics (files: the package's page paths below
    // src); false with the reason.
    bool Build(const KpgOptions& options, const KpgNavi& navi, const std::set<std::string>& files, std::string& error);
    // The folder of the finished index.
    const std::string& Dir() const { return m_index; }

    // A page's text for the index: without markup, scripts, styles and its
    // title, character references decoded, white space runs as one blank.
    static std::string PageContents(const std::string& pageUtf8);
    // The content of every <meta name=... content=...> by lower-case name
    // (the first of a name counts).
    static void PageMeta(const std::string& pageUtf8, std::map<std::string, std::string>& meta);

private:
    std::string m_dir;    // the temporary folder
    std::string m_index;  // the index inside it
};
