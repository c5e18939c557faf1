// libFuzzer target for the XML bounds. The first byte sets the reading
// (bit 0: as UTF-8, else as TinyXML detects) and a small depth bound (bits
// 1-3: 1 to 8), so that short inputs reach it; the rest is the document.
// Whatever the check lets through, TinyXML must not nest deeper than the
// bound (a failed parse keeps the elements it reached, so its tree shows
// how deep it went), nor may expat's handlers see more open elements than
// XmlStream's bound; the layer's own entry holds its real bound. A walk
// that tells the elements instead of building them answers as the parse
// does and tells the elements and attributes TinyXML made.
#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/XmlOutline.h"
#include "utils/XmlLimits.h"
#include "utils/XmlStream.h"

namespace {
int Depth(const TiXmlNode* node) {
    int deepest = 0;
    for (const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
        deepest = std::max(deepest, 1 + Depth(e));
    return deepest;
}

struct Open {
    int depth = 0;
    int bound = 0;
};

void CheckExpat(const std::string& text, int bound, char separator) {
    Open open;
    open.bound = bound;
    XmlStream stream(separator, XmlLimits::kMaxBytes, bound);
    if (!stream.IsReady()) return;
    stream.SetHandlers(
        &open,
        [](void* data, const char*, const char**) {
            auto* o = static_cast<Open*>(data);
            if (++o->depth > o->bound) abort();
        },
        [](void* data, const char*) { --static_cast<Open*>(data)->depth; }, [](void*, const char*, int) {});
    // In two pieces: the bound holds across them.
    const size_t half = text.size() / 2;
    if (stream.Feed(text.data(), half, false)) stream.Feed(text.data() + half, text.size() - half, true);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool utf8 = data[0] & 1;
    const int bound = 1 + ((data[0] >> 1) & 7);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TiXmlEncoding encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN;

    if (XmlLimits::CheckTinyXml(text, utf8, bound).empty()) {
        TiXmlDocument doc;
        doc.Parse(text.c_str(), nullptr, encoding);
        if (Depth(&doc) > bound) abort();
    }
    TiXmlDocument doc;
    const bool parsed = XmlLimits::ParseDocument(doc, text, utf8, "fuzz input");
    if (Depth(&doc) > XmlLimits::kMaxDepth) abort();
    OutlineSink sink;
    if (XmlLimits::WalkDocument(text, utf8, "fuzz input", sink) != parsed) abort();
    if (parsed) {
        std::string outline;
        OutlineOf(&doc, 0, outline);
        if (outline != sink.outline || sink.misread) abort();
    }

    CheckExpat(text, bound, 0);
    CheckExpat(text, bound, '|');
    return 0;
}
