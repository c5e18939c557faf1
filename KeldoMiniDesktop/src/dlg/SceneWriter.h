// The scene of a desktop box as text, one line per part: a kind and its
// fields, "name=value" (numbers, rectangles as x,y,wxh) or name="text"
// with "\" and '"' escaped and line ends as \n. For tests and people.
#pragma once

#include <string>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"
#include "utils/core/StringConvert.h"

class SceneWriter {
public:
    SceneWriter& Line(const char* kind) {
        if (!m_text.empty()) m_text += '\n';
        m_text += kind;
        return *this;
    }
    SceneWriter& Field(const char* name, int value) { return Raw(name, std::to_string(value)); }
    SceneWriter& Flag(const char* name, bool value) { return Raw(name, value ? "1" : "0"); }
    SceneWriter& Field(const char* name, const gui::Rect& r) {
        return Raw(name, std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.Width()) +
                             "x" + std::to_string(r.Height()));
    }
    SceneWriter& Text(const char* name, const StdString& value) { return Text(name, WStringToUtf8(value.Str())); }
    SceneWriter& Text(const char* name, const std::string& utf8) {
        std::string quoted;
        for (char c : utf8) {
            if (c == '\\' || c == '"') quoted += '\\';
            if (c == '\n') {
                quoted += "\\n";
                continue;
            }
            quoted += c;
        }
        return Raw(name, "\"" + quoted + "\"");
    }
    const std::string& Str() const { return m_text; }

private:
    SceneWriter& Raw(const char* name, const std::string& value) {
        m_text += ' ';
        m_text += name;
        m_text += '=';
        m_text += value;
        return *this;
    }
    std::string m_text;
};
