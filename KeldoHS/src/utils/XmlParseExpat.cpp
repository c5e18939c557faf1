#include "utils/XmlParseExpat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <expat.h>

#include "utils/HFileEx.h"
#include "utils/core/Log.h"
#include "utils/XmlRunnable.h"

namespace {
const char kSource[] = "src/utils/XmlParseExpat";
}  // namespace

XmlParseExpat::XmlParseExpat() {
    memset(m_buffer, 0, sizeof m_buffer);
}

void XmlParseExpat::OnStartElement(void* userData, const char* name, const char** attributes) {
    static_cast<XmlRunnable*>(userData)->StartElement(name, attributes);
}

void XmlParseExpat::OnEndElement(void* userData, const char* name) {
    static_cast<XmlRunnable*>(userData)->EndElement(name);
}

bool XmlParseExpat::StartParseXml(const std::string& path, XmlRunnable* handler) {
    if (!handler || !HFileEx::IsPathExist(path)) return false;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that exists but cannot be opened was not parsed: that is a failure.
    if (!file) return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        Log::Write(Log::kWarning, kSource, __LINE__,
                   "StartParseXml failed reason:%s failed,Couldn't allocate memory for parser.", "XML_ParserCreate");
        fclose(file);
        return false;
    }
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetUserData(parser, handler);
    bool ok = true;
    for (;;) {
        size_t n = fread(m_buffer, 1, sizeof m_buffer, file);
        if (ferror(file)) {
            Log::Write(Log::kWarning, kSource, __LINE__, "StartParseXml:Read file error:[%s].", path.c_str());
            ok = false;
            break;
        }
        bool final = feof(file) != 0;
        if (final) Log::Write(Log::kWarning, kSource, __LINE__, "StartParseXml:Read file end:[%s].", path.c_str());
        if (XML_Parse(parser, m_buffer, static_cast<int>(n), final) == XML_STATUS_ERROR) {
            Log::Write(Log::kError, kSource, __LINE__, "StartParseXml:The file[name=%s] parse error at line %lu:%s.",
                       path.c_str(), static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                       XML_ErrorString(XML_GetErrorCode(parser)));
            ok = false;
            break;
        }
        if (final) break;
    }
    XML_ParserFree(parser);
    fclose(file);
    return ok;
}

bool XmlParseExpat::ParseXmlText(const std::string& text, XmlRunnable* handler) {
    if (!handler) return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetUserData(parser, handler);
    bool ok = true;
    // Pieces of the buffer size, so that a length never exceeds an int.
    for (size_t at = 0; ok;) {
        const size_t n = std::min(text.size() - at, kBufferSize);
        const bool final = at + n == text.size();
        ok = XML_Parse(parser, text.data() + at, static_cast<int>(n), final) != XML_STATUS_ERROR;
        at += n;
        if (final) break;
    }
    XML_ParserFree(parser);
    return ok;
}
