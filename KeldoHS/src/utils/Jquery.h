// Read and write access to an XML file in memory through the TinyXML
// document model, with a small selector language:
//   "tag", "#id", "tag#id"   elements below the context, at any depth;
//   "a b"                    b anywhere below each match of a;
//   "a>b", ">b", ">"         b among the direct children (no blanks around ">").
// Element and attribute texts are kept as the document holds them (UTF-8);
// the forms ending in W convert to UTF-16, those ending in Gbk to GBK.
// Lookups never fail: no match gives an empty list, a null element or an
// empty text, and every operation on a null element does nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

class Jquery {
public:
    Jquery();
    // Stands on a node of another document; has no file of its own.
    explicit Jquery(TiXmlNode* node);
    ~Jquery();
    Jquery(Jquery&& other) noexcept;
    Jquery& operator=(Jquery&& other) noexcept;
    Jquery(const Jquery&) = delete;
    Jquery& operator=(const Jquery&) = delete;

    // --- files ---
    // utf8: read as UTF-8; false: encoding detected by TinyXML.
    bool LoadFile(const std::string& path, bool utf8);
    // LoadFile; when that fails, the file is written from the initial GBK
    // text and loaded once more. A file that exists but cannot be read is
    // kept beside it as path + keptSuffix before it is replaced.
    bool LoadOrCreate(const std::string& path, const std::string& initialXmlGbk, bool utf8,
                      const char* keptSuffix = ".broken");
    // Writes the GBK XML text as UTF-8, replacing the file atomically and
    // creating its folders.
    static bool CreateFile(const std::string& xmlGbk, const std::string& path);
    // Saves to the given path, else the loaded path, else the document's
    // own name. False without a document of its own (Select, node objects).
    bool Save(const std::string& path = std::string());
    // Replaces the file atomically with the printed document.
    static bool SaveFile(const std::string& path, const TiXmlDocument* doc);
    // Writes the printed document as a new file: only when nothing has the
    // name (false with errno EEXIST when something has; not logged then).
    // durable false: a file another program reads at once (see
    // WriteNewFileAtomic).
    static bool SaveNewFile(const std::string& path, const TiXmlDocument* doc, bool durable = true);
    // The document's text as SaveFile writes it; false when it cannot be
    // printed.
    static bool PrintDocument(const TiXmlDocument* doc, std::string& text);
    // Parses UTF-8 XML text and copies its root element over element.
    static bool ParseElement(const std::string& xmlUtf8, TiXmlElement* element);

    // --- navigation and selection ---
    TiXmlElement* GetRootElement() const;  // the element the object stands on
    TiXmlNode* GetCurrentNode() const { return m_current; }
    TiXmlDocument* GetDocument() const { return m_doc.get(); }
    const std::string& GetPath() const { return m_path; }
    std::vector<TiXmlElement*> Find(const std::string& selector) const;
    static std::vector<TiXmlElement*> Find(TiXmlNode* node, const std::string& selector);
    static TiXmlElement* FindFirst(TiXmlNode* node, const std::string& selector);
    // A new object standing on the first match (or on nothing).
    Jquery Select(const std::string& selector) const;
    std::vector<TiXmlElement*> GetChildren() const;
    static std::vector<TiXmlElement*> GetChildElements(TiXmlNode* node);
    // Adds the matches of selector below context to result, in document
    // order (each element before its descendants); all=false stops at the
    // first.
    static void SelectEngine(TiXmlNode* context, const std::string& selector, std::vector<TiXmlElement*>& result,
                             bool all);

    // --- reading ---
    static std::string GetAttr(const TiXmlElement* element, const std::string& name);
    std::string GetCurrentAttr(const std::string& name) const;
    static StdString GetAttrW(const TiXmlElement* element, const std::string& name);
    StdString GetCurrentAttrW(const std::string& name) const;
    static std::string GetAttrGbk(const TiXmlElement* element, const std::string& name);
    std::string GetCurrentAttrGbk(const std::string& name) const;
    // An element's tag name, a text node's text.
    static std::string GetNodeValue(const TiXmlNode* node);
    static bool IsTag(const std::string& tag, const TiXmlNode* node);

    // --- changing ---
    static void SetAttr(TiXmlElement* element, const std::string& name, const std::string& value);
    void SetCurrentAttr(const std::string& name, const std::string& value);
    static void SetAttrW(TiXmlElement* element, const std::string& name, const StdString& value);
    void SetCurrentAttrW(const std::string& name, const StdString& value);
    static void SetAttrGbk(TiXmlElement* element, const std::string& nameGbk, const std::string& valueGbk);
    // Inserts a copy of node as the last child of parent; the copy, or null.
    static TiXmlNode* AppendChild(TiXmlNode* parent, const TiXmlNode* node);
    TiXmlNode* Append(const TiXmlNode* node);
    // Deletes the current element from its parent and stands on nothing.
    void Remove();
    static void RemoveNode(TiXmlNode* node);
    static void RemoveChildElements(TiXmlNode* node);

private:
    std::unique_ptr<TiXmlDocument> m_doc;
    TiXmlDocument* m_saveDoc = nullptr;
    std::string m_path;
    TiXmlNode* m_current = nullptr;
};
