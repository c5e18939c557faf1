/*
 * Turns a JSON object into an XML file in two stages. ChangeJsonToXml first parses the text into a
 * property tree, checks the member names and writes the tree out as XML text. That text then gets
 * a single root, is parsed again with TinyXML, and LeafElementsToAttributes reshapes the elements
 * before the file is saved. Failures on the way end in Fail, so a result file exists only after a
 * run that succeeded.
 */
#include "KeldoIndexProcessor/dao/DangerFunDao.h"

#include <tinyxml.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "KeldoIndexProcessor/dao/ProcessorLog.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"
#include "utils/XmlLimits.h"

namespace pt = boost::property_tree;

namespace {

#undef IPLOG_UNIT
#define IPLOG_UNIT "dao/DangerFunDao"

bool ReadWholeFile(const std::string& path, std::string& text) {
    if (!HFile::IsFileExist(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) return false;
    text = data.str();
    return true;
}

// Units from 0x80 up all count as letters, so Chinese member names pass. This is wider than the
// XML rule; the later TinyXML parse still has to accept the text.
bool IsNameStart(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' || c >= 0x80;
}

bool IsNameUnit(wchar_t c) {
    return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

// The XML writer puts member names into the markup as they are; an empty
// name is an array item, removed later.
bool IsXmlName(const std::wstring& name) {
    if (name.empty()) return true;
    // "a-1" passes, while "1st" fails on its first character and "a b" on the space. Names in
    // angle brackets fail too, which matters because the property-tree writer gives some of them,
    // such as xmlattr, a special meaning.
    if (!IsNameStart(name[0])) return false;
    for (wchar_t c : name)
        if (!IsNameUnit(c)) return false;
    return true;
}

// The first member name of the tree that is not an XML name, in UTF-8;
// false when all are names.
bool FindBadName(const pt::wptree& tree, std::string& bad) {
    // Depth first: a name is tested before the members below it, and the search stops at the first
    // bad one.
    for (const auto& child : tree) {
        if (!IsXmlName(child.first)) {
            bad = WideToUtf8(FromWString(child.first));
            return true;
        }
        if (FindBadName(child.second, bad)) return true;
    }
    return false;
}

// The tree as the property-tree XML writer writes it (tab, 1, "utf-8"), in
// UTF-8.
std::string WriteTreeXml(const pt::wptree& tree) {
    std::wostringstream out;
    pt::write_xml(out, tree, pt::xml_writer_make_settings<std::wstring>(L'\t', 1, L"utf-8"));
    // Thrown so that the catch in ChangeJsonToXml treats it like a parse error and removes the
    // target.
    if (!out) throw std::runtime_error("cannot write the xml text");
    return WideToUtf8(FromWString(out.str()));
}

// Removes the target so that a file of an earlier run is not taken for this run's result. It
// returns false so that callers can fail in one statement.
bool Fail(const std::string& xmlPath) {
    HFileEx::DeletePath(xmlPath);
    return false;
}

}  // namespace

std::string WrapXmlInJsonRoot(const std::string& xml) {
    // The first ">" closes the declaration. The root must come after it, because an object with
    // several members gives several top-level elements and XML allows only one.
    size_t end = xml.find('>');
    if (end == std::string::npos || end == 0) return xml;
    std::string text = xml.substr(0, end + 1) + "<json>" + xml.substr(end + 1) + "</json>";
    // Array items have an empty name and so empty tags; dropping the tags leaves the item's
    // content in the array's element. Values are not touched, since the writer escapes their angle
    // brackets.
    StrReplaceAll(text, "<>", "");
    StrReplaceAll(text, "</>", "");
    return text;
}

void LeafElementsToAttributes(TiXmlElement* element) {
    if (!element) return;
    // Leaf children by tag name; null once the name is seen twice.
    std::map<std::string, TiXmlElement*> leaves;
    for (TiXmlElement* child : Jquery::GetChildElements(element)) {
        // Children are done first. A child whose leaves became attributes now has attributes
        // itself, so the next test keeps it as an element: {"n":{"id":"7"}} leaves n in place with
        // the attribute id.
        if (child->FirstChildElement()) LeafElementsToAttributes(child);
        if (child->FirstAttribute() || child->FirstChildElement()) continue;
        auto found = leaves.find(child->ValueStr());
        if (found == leaves.end())
            leaves.emplace(child->ValueStr(), child);
        else
            found->second = nullptr;
    }
    // Removal waits until the scan is over, when the duplicates are known. With leaves a, b, b,
    // only a becomes an attribute and both b stay elements.
    for (const auto& leaf : leaves) {
        if (!leaf.second) continue;
        const char* text = leaf.second->GetText();
        // The text belongs to the child, so it is copied into the attribute before RemoveChild
        // deletes the child. A leaf without text gives an empty attribute.
        element->SetAttribute(leaf.first, text ? std::string(text) : std::string());
        element->RemoveChild(leaf.second);
    }
}

bool DangerFunDao::ChangeJsonToXml(const std::string& jsonPath, const std::string& xmlPath) {
    std::string text;
    if (!ReadWholeFile(jsonPath, text)) {
        IPLOG(Log::kError, "DangerFunDao::ChangeJsonToXml,ReadTextFile error, File Path is%s", jsonPath.c_str());
        text.clear();
    }
    StrTrim(text);
    // An unreadable file arrives here as empty text. The brace test also refuses a top-level
    // array, which the JSON parser itself would accept. An empty object passes and gives an empty
    // root.
    if (text.empty() || text.front() != '{' || text.back() != '}') return Fail(xmlPath);

    std::string xml;
    try {
        pt::wptree tree;
        std::wistringstream in(ToWString(StdString(Utf8ToWString(text))));
        pt::read_json(in, tree);
        std::string bad;
        if (FindBadName(tree, bad)) {
            IPLOG(Log::kWarning, "DangerFunDao::ChangeJsonToXml, member name [%s] is not an xml name", bad.c_str());
            return Fail(xmlPath);
        }
        xml = WriteTreeXml(tree);
    } catch (std::exception& e) {
        IPLOG(Log::kWarning, "DigitalRemindDao::ParseJson,read_json error,%s", e.what());
        return Fail(xmlPath);
    }

    TiXmlDocument doc;
    XmlLimits::ParseDocument(doc, WrapXmlInJsonRoot(xml), true, jsonPath);
    if (doc.Error() || !doc.RootElement()) {
        IPLOG(Log::kWarning, "DangerFunDao::ChangeJsonToXml, xml of [%s] cannot be read: %s", jsonPath.c_str(),
              doc.ErrorDesc());
        return Fail(xmlPath);
    }
    LeafElementsToAttributes(doc.RootElement());
    if (!Jquery::SaveFile(xmlPath, &doc)) return Fail(xmlPath);
    return true;
}
