// The elements of an XML document as lines, from TinyXML's tree and from
// what a walk of the XML bounds tells, so that the two can be compared.
#pragma once

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

#include "utils/XmlLimits.h"

// The elements of a document, one line each in document order: depth, name
// and attributes as TinyXML holds them.
inline void OutlineOf(const TiXmlNode* node, int depth, std::string& out) {
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) {
        out += std::to_string(depth) + " " + e->ValueStr();
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            out += " " + a->NameTStr() + "=[" + a->ValueStr() + "]";
        out += "\n";
        OutlineOf(e, depth + 1, out);
    }
}

// The same lines from what a walk tells; each tag read again alone (from
// the file's bytes when one is given) must give its attributes again.
class OutlineSink : public XmlElementSink {
public:
    explicit OutlineSink(const std::string* file = nullptr) : m_file(file) {}
    void StartElement(const Tag& tag) override {
        std::vector<std::pair<std::string, std::string>> attributes;
        for (const Attribute& a : *tag.attributes) attributes.emplace_back(a.name, XmlLimits::AttributeValue(tag, a));
        outline += std::to_string(m_depth++) + " " + std::string(tag.name);
        for (const auto& a : attributes) outline += " " + a.first + "=[" + a.second + "]";
        outline += "\n";
        const std::string alone = m_file ? m_file->substr(tag.fileStart, tag.fileEnd - tag.fileStart)
                                         : std::string(tag.text + tag.start, tag.end - tag.start);
        // A tag is read again as its file holds it, line ends made "\n" as
        // the loader makes them; a text parsed in memory keeps its "\r", so
        // such a tag of it has no file form to read again.
        if (!m_file && alone.find('\r') != std::string::npos) return;
        std::vector<std::pair<std::string, std::string>> again;
        if (!XmlLimits::ReadStartTag(alone, tag.utf8, again) || again != attributes) ++misread;
    }
    void EndElement() override { --m_depth; }

    std::string outline;
    int misread = 0;

private:
    const std::string* m_file;
    int m_depth = 0;
};
