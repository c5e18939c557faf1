// "changejson2xml": the news a companion program downloads as JSON, turned
// into the XML it reads. The JSON object becomes a tree under one root
// element "json"; array items stand directly in their array's element, and
// leaf elements whose name is unique among their siblings become
// attributes of their parent.
#pragma once

#include <string>

class TiXmlElement;

class DangerFunDao {
public:
    // Writes xmlPath once, complete, with WriteFileAtomic. False on any
    // failure (unreadable file, a text that is not one JSON object, a parse
    // error, a member name that cannot be an XML name, a write error); the
    // XML path is then removed, also when an earlier run left a file there.
    static bool ChangeJsonToXml(const std::string& jsonPath, const std::string& xmlPath);
};

// The writer's XML text put inside one root "json": the declaration, then
// "<json>", the rest, "</json>"; then every "<>" and "</>" (the array items)
// removed. A text without a declaration is given back as it is.
std::string WrapXmlInJsonRoot(const std::string& xml);
// Turns the unique leaf children of the element into its attributes, in
// ascending order of their names, after doing the same in every child.
void LeafElementsToAttributes(TiXmlElement* element);
