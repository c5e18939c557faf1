// Receiver of the element events of a streamed XML file. Names and
// attribute texts are NUL-terminated UTF-8 as the parser delivers them;
// attributes alternate name and value and end with a null pointer. The
// pointers are valid only during the call.
#pragma once

class XmlRunnable {
public:
    virtual ~XmlRunnable() = default;
    virtual void StartElement(const char* name, const char** attributes) = 0;
    virtual void EndElement(const char* name) = 0;
};
