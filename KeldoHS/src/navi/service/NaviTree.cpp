/*
 * Walks a navigation file once into a flat array of elements in document order, then answers
 * look-ups from that array and from tags read again on demand. Load opens the file and feeds the
 * walk to NaviTreeBuilder, whose Finish must run before a look-up, as the key lists are searched
 * as sorted. NaviElement is only a tree pointer and an index; its attribute questions go through
 * ReadAttributes to ReadTag, which reads through the tree's descriptor. Both keep what they read
 * in per-thread caches shared by the trees and told apart by serial.
 */
#include "navi/service/NaviTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"

namespace {

// The navigation is read as UTF-8, as it always was.
constexpr bool kNaviUtf8 = true;

// Raised before use, so the first tree gets 1 and 0 is left to mean an empty cache entry.
std::atomic<uint64_t> g_naviTreeSerials{0};

// What a thread read last of the trees' tags: the next questions are most
// often about the same elements (several attributes of one topic, a level
// walked twice: once for its marks, once for its answer).
struct NaviTagSlot {
    uint64_t serial = 0;
    uint32_t index = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
};
// 7 bits give 128 slots a thread; elements that fall on the same slot replace each other.
constexpr unsigned kNaviTagSlotBits = 7;
thread_local NaviTagSlot t_naviTags[1u << kNaviTagSlotBits];

// The bytes a thread read last, from a tag on: the tags after it in the
// file, the rest of a level of leaves, are taken from there. A tag whose next
// sibling lies further is read alone.
struct NaviWindow {
    uint64_t serial = 0;
    uint32_t start = 0;
    std::string bytes;
};
constexpr size_t kNaviWindowBytes = 4096;
thread_local NaviWindow t_naviWindow;

// The sums are made in 64 bits, so an offset near the top of the 32-bit range cannot wrap and pass
// as held. With 4096 bytes from 1000 on, a tag at 5000 of 96 bytes is held (5096), one of 97 is
// not.
bool NaviWindowHolds(const NaviWindow& window, uint64_t serial, uint32_t offset, uint32_t length) {
    return window.serial == serial && offset >= window.start &&
           uint64_t(offset) + length <= uint64_t(window.start) + window.bytes.size();
}

}  // namespace

// Makes the tree from what the walk of its file tells.
class NaviTreeBuilder : public XmlElementSink {
public:
    // Node 0 is the document itself, so an index of 0 is free to mean no sibling, no child or no
    // root yet. Its entry in m_open stays at the bottom, and top-level elements find a parent
    // there like the others.
    explicit NaviTreeBuilder(NaviTree& tree) : m_tree(tree) {
        m_tree.m_nodes.push_back({0, 0, 0, Name(std::string_view())});
        m_open.push_back({0, 0, false});
    }

    void StartElement(const Tag& tag) override {
        const uint32_t index = static_cast<uint32_t>(m_tree.m_nodes.size());
        const uint32_t name = Name(tag.name);
        m_tree.m_nodes.push_back(
            {static_cast<uint32_t>(tag.fileStart), static_cast<uint32_t>(tag.fileEnd - tag.fileStart), 0, name});
        // This reference is used only up to the push at the end, which may move the entries of
        // m_open.
        Open& parent = m_open.back();
        // A later child is linked from the child before it. The first needs no link, since it
        // directly follows its parent in the array; only the parent's top bit is set.
        if (parent.lastChild)
            m_tree.m_nodes[parent.lastChild].next = index;
        else
            m_tree.m_nodes[parent.index].name |= NaviTree::kHasChildren;
        parent.lastChild = index;
        if (m_open.size() == 1 && !m_root) m_root = index;
        // The topics indexed are those a walk from the root through topic
        // elements reaches.
        const bool topic = tag.name == "topic";
        // Two open entries are the document and a top-level element, so this takes topics directly
        // under the root, then topics under topics already taken. A topic inside some other
        // element is left out with all below it, and so is the root itself.
        const bool reached = topic && (parent.reached || (m_open.size() == 2 && parent.index == m_root));
        if (reached) {
            std::string id, url;
            for (const Attribute& a : *tag.attributes) {
                if (a.name == "id") id = AsciiLower(XmlLimits::AttributeValue(tag, a));
                if (a.name == "url") url = AsciiLower(XmlLimits::AttributeValue(tag, a));
            }
            // A topic without the attribute is entered under the hash of the empty text, so a
            // search for an empty id finds it.
            m_tree.m_byId.push_back({NaviTree::HashOf(id), index});
            m_tree.m_byUrl.push_back({NaviTree::HashOf(url), index});
        }
        m_open.push_back({index, 0, reached});
    }
    void EndElement() override { m_open.pop_back(); }

    void Finish() {
        for (auto* keys : {&m_tree.m_byId, &m_tree.m_byUrl}) {
            std::sort(keys->begin(), keys->end());
            keys->shrink_to_fit();
        }
        m_tree.m_nodes.shrink_to_fit();
        m_tree.m_names.shrink_to_fit();
    }

private:
    struct Open {
        uint32_t index;
        uint32_t lastChild;
        bool reached;
    };

    // Gives each distinct name one number, its place in m_names. Runs of the same name, as in a
    // list of topics, are answered from m_lastName without building a string for the map.
    uint32_t Name(std::string_view name) {
        if (!m_tree.m_names.empty() && name == m_tree.m_names[m_lastName]) return m_lastName;
        auto it = m_names.find(std::string(name));
        if (it == m_names.end()) {
            it = m_names.emplace(std::string(name), static_cast<uint32_t>(m_tree.m_names.size())).first;
            m_tree.m_names.emplace_back(name);
        }
        m_lastName = it->second;
        return m_lastName;
    }

    NaviTree& m_tree;
    std::vector<Open> m_open;
    std::unordered_map<std::string, uint32_t> m_names;
    uint32_t m_lastName = 0;
    uint32_t m_root = 0;
};

const std::string& NaviElement::ValueStr() const {
    return m_tree->m_names[m_tree->m_nodes[m_index].name & ~NaviTree::kHasChildren];
}

NaviElement NaviElement::FirstChildElement(const char* name) const {
    // Without this bit the element after it in the array is a sibling or lies further up, not a
    // child.
    if (!(m_tree->m_nodes[m_index].name & NaviTree::kHasChildren)) return NaviElement();
    const NaviElement first(m_tree, m_index + 1);
    return !name || m_tree->HasName(first.m_index, name) ? first : first.NextSiblingElement(name);
}

NaviElement NaviElement::NextSiblingElement(const char* name) const {
    for (uint32_t i = m_tree->m_nodes[m_index].next; i; i = m_tree->m_nodes[i].next)
        if (!name || m_tree->HasName(i, name)) return NaviElement(m_tree, i);
    return NaviElement();
}

// Names are compared with case. The value is left untouched when nothing matches, which is how
// GetXmlAttribute comes to return an empty string.
bool NaviElement::Attribute(const char* name, std::string& value) const {
    for (const auto& a : m_tree->ReadAttributes(m_index)) {
        if (a.first == name) {
            value = a.second;
            return true;
        }
    }
    return false;
}

std::string GetXmlAttribute(const NaviElement& el, const char* name) {
    std::string value;
    el.Attribute(name, value);
    return value;
}

std::string GetXmlAttribute(const NaviElement& el, const std::string& name) {
    return GetXmlAttribute(el, name.c_str());
}

NaviTree::NaviTree(int fd) : m_fd(fd), m_serial(++g_naviTreeSerials) {}

NaviTree::~NaviTree() {
    if (m_fd >= 0) close(m_fd);
}

std::shared_ptr<const NaviTree> NaviTree::Load(const std::string& path, HFile::FileStamp& stamp) {
    // Not blocking: what is not a file at the path is refused, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    // The tree owns the descriptor from here on, so a failed walk closes it on return.
    std::shared_ptr<NaviTree> tree(new NaviTree(fd));
    HFile::GetFileStamp(fd, stamp);
    NaviTreeBuilder builder(*tree);
    if (!XmlLimits::WalkFile(fd, path, kNaviUtf8, builder)) return nullptr;
    builder.Finish();
    return tree;
}

NaviElement NaviTree::RootElement() const {
    return m_nodes[0].name & kHasChildren ? NaviElement(this, 1) : NaviElement();
}

// Cut to 32 bits, so different texts may share a hash and Find has to compare the texts
// themselves.
uint32_t NaviTree::HashOf(const std::string& lower) {
    return static_cast<uint32_t>(std::hash<std::string>()(lower));
}

std::vector<NaviElement> NaviTree::Find(const std::vector<Key>& keys, const char* attribute,
                                        const std::string& text) const {
    const std::string lower = AsciiLower(text);
    const uint32_t hash = HashOf(lower);
    std::vector<NaviElement> found;
    // Keys of one hash are in document order.
    for (auto it = std::lower_bound(keys.begin(), keys.end(), Key{hash, 0}); it != keys.end() && it->hash == hash;
         ++it) {
        const NaviElement el(this, it->node);
        // Reads the tag from the file to drop hash collisions. A tag that can no longer be read
        // gives an empty value and matches only an empty text.
        if (AsciiLower(GetXmlAttribute(el, attribute)) == lower) found.push_back(el);
    }
    return found;
}

std::vector<NaviElement> NaviTree::FindById(const std::string& id) const {
    return Find(m_byId, "id", id);
}

std::vector<NaviElement> NaviTree::FindByUrl(const std::string& url) const {
    return Find(m_byUrl, "url", url);
}

std::vector<NaviElement> NaviTree::Ancestors(const NaviElement& el) const {
    // Down from the document: at each level the last child that starts at
    // or before el holds it.
    std::vector<NaviElement> chain;
    // For document 0, root 1, topics 2 and 4 under it and topic 3 under 2, asking for 3 takes 1,
    // then 2 (its next, 4, lies past 3), then stops at 3. Reversed, the answer is 2, 1. A
    // top-level element gets an empty list.
    uint32_t at = 0;
    while (at != el.m_index && (m_nodes[at].name & kHasChildren)) {
        uint32_t child = at + 1;
        while (m_nodes[child].next && m_nodes[child].next <= el.m_index) child = m_nodes[child].next;
        if (child == el.m_index) break;
        chain.push_back(NaviElement(this, child));
        at = child;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

size_t NaviTree::Bytes() const {
    size_t bytes = sizeof(*this) + m_nodes.capacity() * sizeof(Node) +
                   (m_byId.capacity() + m_byUrl.capacity()) * sizeof(Key) + m_names.capacity() * sizeof(std::string);
    for (const std::string& name : m_names) bytes += name.capacity() + 1;
    return bytes;
}

bool NaviTree::HasName(uint32_t index, const char* name) const {
    return m_names[m_nodes[index].name & ~kHasChildren] == name;
}

bool NaviTree::ReadTag(uint32_t index, std::string& tag) const {
    const Node& node = m_nodes[index];
    NaviWindow& window = t_naviWindow;
    if (!NaviWindowHolds(window, m_serial, node.offset, node.length)) {
        // The window names no tree while its bytes are being replaced, so an exception from resize
        // cannot leave it claiming the old content.
        window.serial = 0;
        // With the next sibling starting 300 bytes on, 4096 bytes are read; with it 5000 bytes on,
        // or with no sibling, just the tag.
        const bool run = node.next && m_nodes[node.next].offset - node.offset < kNaviWindowBytes;
        window.bytes.resize(run ? std::max<size_t>(node.length, kNaviWindowBytes) : node.length);
        size_t got = 0;
        // pread takes its own offset and leaves the descriptor's position alone, so threads can
        // read one tree at once. It may return less than asked, hence the loop.
        while (got < window.bytes.size()) {
            const ssize_t n =
                pread(m_fd, &window.bytes[got], window.bytes.size() - got, static_cast<off_t>(node.offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A window near the end of the file comes back short, which is normal; it is a failure
        // only when the tag itself is cut.
        window.bytes.resize(got);
        window.serial = m_serial;
        window.start = node.offset;
        if (got < node.length) return false;
    }
    tag.assign(window.bytes, node.offset - window.start, node.length);
    return true;
}

const NaviTree::Attributes& NaviTree::ReadAttributes(uint32_t index) const {
    // The top 7 bits of the 32-bit product pick the slot, so neighbouring elements are spread:
    // index 1 goes to slot 79, index 2 to slot 30.
    NaviTagSlot& slot = t_naviTags[(index * 0x9E3779B1u) >> (32 - kNaviTagSlotBits)];
    // The reference returned stays good only until this thread reads an element that falls on the
    // same slot, so callers copy what they need at once.
    if (slot.serial == m_serial && slot.index == index) return slot.attributes;
    // Marked only once read whole: a read that failed or threw leaves the
    // slot naming no element, so the next look-up reads the tag again.
    slot.serial = 0;
    std::string tag;
    if (!ReadTag(index, tag) || !XmlLimits::ReadStartTag(std::move(tag), kNaviUtf8, slot.attributes)) {
        slot.attributes.clear();
        return slot.attributes;
    }
    slot.serial = m_serial;
    slot.index = index;
    return slot.attributes;
}
