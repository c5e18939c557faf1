// A library's navi.xml as the server keeps it: the outline of its elements
// (name and place in the file, 16 bytes an element) and its topics' ids and
// urls by hash. Attributes stay in the file and are read again when asked,
// through the descriptor the tree was read from, so a file replaced under
// its name is never mixed with the outline of the one before. A TinyXML tree
// of the same file takes ten times the file's size and more.
//
// Elements, attributes and their values are what TinyXML makes of the file
// through the XML bounds (XmlLimits): the same file answers the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "utils/HFile.h"

class NaviTree;

// One element of a navigation; valid while its tree is held. It is used as
// the element pointer it stands for: "->", none as null.
class NaviElement {
public:
    NaviElement() = default;
    NaviElement(std::nullptr_t) {}
    explicit operator bool() const { return m_tree != nullptr; }
    bool operator==(const NaviElement& o) const { return m_tree == o.m_tree && m_index == o.m_index; }
    bool operator!=(const NaviElement& o) const { return !(*this == o); }
    const NaviElement* operator->() const { return this; }

    // The element's name.
    const std::string& ValueStr() const;
    // The first child element and the next sibling element, of the name
    // when one is given; none past the last.
    NaviElement FirstChildElement(const char* name = nullptr) const;
    NaviElement NextSiblingElement(const char* name = nullptr) const;
    // The attribute's value; false when the element has none of the name.
    bool Attribute(const char* name, std::string& value) const;

private:
    friend class NaviTree;
    NaviElement(const NaviTree* tree, uint32_t index) : m_tree(tree), m_index(index) {}

    const NaviTree* m_tree = nullptr;
    uint32_t m_index = 0;
};

// The attribute's value, empty when there is none (as for a TinyXML element).
std::string GetXmlAttribute(const NaviElement& el, const char* name);
std::string GetXmlAttribute(const NaviElement& el, const std::string& name);

class NaviTree {
public:
    // The navigation of the file; null when it is missing or does not parse
    // (refusals of the XML bounds logged as they log them). stamp becomes
    // that of the file opened, taken before its bytes are read; it stays as
    // it was when no regular file was opened.
    static std::shared_ptr<const NaviTree> Load(const std::string& path, HFile::FileStamp& stamp);
    ~NaviTree();
    NaviTree(const NaviTree&) = delete;
    NaviTree& operator=(const NaviTree&) = delete;

    // The first element at the document's top; none when it has no element.
    NaviElement RootElement() const;
    // Every element in document order (an element before its children,
    // its children before its next sibling) until fn returns false.
    template <class Fn>
    void ForEachElement(Fn fn) const {
        for (uint32_t i = 1; i < m_nodes.size(); ++i)
            if (!fn(NaviElement(this, i))) return;
    }
    // The topics reached from the root through topic elements whose id (or
    // url) equals the text but for ASCII case, in document order.
    std::vector<NaviElement> FindById(const std::string& id) const;
    std::vector<NaviElement> FindByUrl(const std::string& url) const;
    // The elements that hold el, its parent first.
    std::vector<NaviElement> Ancestors(const NaviElement& el) const;
    // The memory the tree holds.
    size_t Bytes() const;

private:
    friend class NaviElement;
    friend class NaviTreeBuilder;
    // An element: its start tag's place in the file, its next sibling (0
    // for none) and its name, whose top bit says it has children (then its
    // first child is the element after it).
    struct Node {
        uint32_t offset;
        uint32_t length;
        uint32_t next;
        uint32_t name;
    };
    static constexpr uint32_t kHasChildren = 0x80000000u;
    // A topic's id or url in lower case, by hash; sorted.
    struct Key {
        uint32_t hash;
        uint32_t node;
        bool operator<(const Key& o) const { return hash != o.hash ? hash < o.hash : node < o.node; }
    };
    typedef std::vector<std::pair<std::string, std::string>> Attributes;

    explicit NaviTree(int fd);
    static uint32_t HashOf(const std::string& lower);
    std::vector<NaviElement> Find(const std::vector<Key>& keys, const char* attribute, const std::string& text) const;
    // The element's attributes, read from the file (the last ones read are
    // kept per thread); empty when the file no longer holds its tag.
    const Attributes& ReadAttributes(uint32_t index) const;
    bool ReadTag(uint32_t index, std::string& tag) const;
    bool HasName(uint32_t index, const char* name) const;

    int m_fd;
    // Never the same for two trees: what a thread keeps of the attributes
    // it read is told apart by it.
    uint64_t m_serial;
    // In document order; the first is the document itself.
    std::vector<Node> m_nodes;
    std::vector<std::string> m_names;
    std::vector<Key> m_byId, m_byUrl;
};
