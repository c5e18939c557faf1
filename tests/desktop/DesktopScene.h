// A desktop box's scene as its scene dump tells it (CCtrlBoxDlgD's
// DumpScene): one line per part shown, its kind and its fields.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"

namespace desktoptest {

// One line of a desktop scene: its kind and fields ("rect" as x,y,wxh).
struct SceneLine {
    // Stays false in a default-made line, which is what Scene::Of returns for no match; Parse sets
    // it, so a test can tell an absent line from one without fields.
    bool found = false;
    std::string kind;
    std::map<std::string, std::string> fields;

    std::string Field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    // A missing field and one that does not start with a number both read as 0, through atoi of
    // the text.
    int Int(const std::string& name) const { return atoi(Field(name).c_str()); }
    gui::Rect Rect(const std::string& name = "rect") const {
        // sscanf stops at the first part that does not fit, and the parts not reached keep these
        // zeros: a missing field gives 0,0,0x0.
        int x = 0, y = 0, w = 0, h = 0;
        sscanf(Field(name).c_str(), "%d,%d,%dx%d", &x, &y, &w, &h);
        return gui::Rect::FromXYWH(x, y, w, h);
    }
    gui::Point Centre(const std::string& name = "rect") const {
        const gui::Rect r = Rect(name);
        // Integer division drops the half: edges 10 and 15 give 12.
        return gui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    static SceneLine Parse(const std::string& line) {
        SceneLine s;
        s.found = true;
        size_t i = line.find(' ');
        // Without a space i is npos, so substr takes the whole line as the kind and the loop below
        // is skipped.
        s.kind = line.substr(0, i);
        while (i != std::string::npos && i < line.size()) {
            ++i;
            const size_t eq = line.find('=', i);
            // Text with no '=' after it holds no further field, such as a trailing space.
            if (eq == std::string::npos) break;
            const std::string name = line.substr(i, eq - i);
            std::string value;
            size_t j = eq + 1;
            if (j < line.size() && line[j] == '"') {
                // A quoted value may hold spaces and '='. A backslash followed by n becomes a line
                // break; before another character it just drops out, so \" gives a quote that does
                // not end the value.
                for (++j; j < line.size() && line[j] != '"'; ++j) {
                    if (line[j] == '\\' && j + 1 < line.size()) {
                        ++j;
                        value += line[j] == 'n' ? '\n' : line[j];
                    } else {
                        value += line[j];
                    }
                }
                // Steps over the closing quote to the space behind it. If the quote was never
                // closed, j passes the line's end and the loop stops.
                ++j;
            } else {
                const size_t end = line.find(' ', j);
                value = line.substr(j, end == std::string::npos ? std::string::npos : end - j);
                j = end == std::string::npos ? line.size() : end;
            }
            s.fields[name] = value;
            // i rests on the space before the next field, which the ++i at the loop's top skips.
            i = j < line.size() ? j : std::string::npos;
        }
        return s;
    }
};

class Scene {
public:
    explicit Scene(const std::string& text = std::string()) : m_text(text) {
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            // Empty lines are left out: "a\n\nb" gives two lines.
            if (end > start) m_lines.push_back(SceneLine::Parse(text.substr(start, end - start)));
            start = end + 1;
        }
    }
    // Every line of the kind (with the field's value when one is given).
    std::vector<SceneLine> All(const std::string& kind, const std::string& field = std::string(),
                               const std::string& value = std::string()) const {
        std::vector<SceneLine> out;
        // Field gives an empty string for an absent field, so a field asked for with an empty
        // value also matches lines that lack it.
        for (const SceneLine& l : m_lines)
            if (l.kind == kind && (field.empty() || l.Field(field) == value)) out.push_back(l);
        return out;
    }
    SceneLine Of(const std::string& kind, const std::string& field = std::string(),
                 const std::string& value = std::string()) const {
        std::vector<SceneLine> all = All(kind, field, value);
        return all.empty() ? SceneLine() : all.front();
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    std::vector<SceneLine> m_lines;
};

}  // namespace desktoptest
