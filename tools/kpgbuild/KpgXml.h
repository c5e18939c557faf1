// Writes the package's XML files from a TinyXML tree: UTF-8 with the
// declaration the readers expect, every text escaped once (TinyXML's own
// printer leaves "&#x..;" in a text unescaped, which would change a title
// that holds such a text).
#pragma once

#include <string>

class TiXmlElement;

class KpgXml {
public:
    // The declaration line and the element's tree, one element a line.
    static std::string Document(const TiXmlElement& root);
    // Text escaped for an element's content or an attribute value; control
    // characters XML cannot carry are dropped.
    static std::string Escape(const std::string& utf8, bool attribute);
    // Parses XML content (text and elements) into the element's children;
    // false when it is not well-formed.
    static bool ParseContent(const std::string& xml, TiXmlElement& into);
};
