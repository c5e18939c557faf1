// The download-assistant double (tests/support/keldowisp_double.py) for one
// test, with what it recorded: the task files announced to it, the items
// it read, the replies the server sent it and the reports it made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/PipedChild.h"
#include "support/TempDir.h"

class KeldoWispDouble {
public:
    // extra: more options of the double (--cut N, --missing-file, ...).
    explicit KeldoWispDouble(int serverPort, const std::vector<std::string>& extra = {}) : m_folder(m_dir.Path()) {
        std::vector<std::string> argv = {
            "/usr/bin/python3", std::string(KELDO_SOURCE_DIR) + "/tests/support/keldowisp_double.py",
            "--server-port",    std::to_string(serverPort),
            "--folder",         m_dir.Path(),
            "--keldomsg",       std::string(KELDO_BIN_DIR) + "/keldomsg"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!m_child.Start(argv)) return;
        const std::string line = m_child.ReadLine(60000);
        if (line.rfind("ready ", 0) == 0) m_handle = line.substr(6);
    }

    // The record of a double another program started with --folder folder.
    static KeldoWispDouble RecordOf(const std::string& folder) { return KeldoWispDouble(folder, true); }

    bool Ready() const { return !m_handle.empty(); }
    const std::string& Handle() const { return m_handle; }
    std::string Folder() const { return m_folder; }
    std::string RecordText() const { return ReadAll(m_folder + "/record.json"); }

    using Object = std::map<std::string, std::string>;
    // The objects of one list of the record ("messages", "reports",
    // "tasks", "failed"), their values as texts.
    std::vector<Object> Objects(const std::string& list) const { return ParseObjects(ListText(list)); }
    // The texts of one list ("announced", "posts", "sends").
    std::vector<std::string> Texts(const std::string& list) const {
        std::vector<std::string> texts;
        const std::string text = ListText(list);
        for (size_t at = 0; (at = text.find('"', at)) != std::string::npos;) texts.push_back(ReadString(text, at));
        return texts;
    }
    // The texts of the replies with that code, in order.
    std::vector<std::string> Replies(int code) const {
        std::vector<std::string> texts;
        for (const Object& m : Objects("messages"))
            if (m.at("code") == std::to_string(code)) texts.push_back(m.at("text"));
        return texts;
    }

    // A text of the record, from the quotation mark at pos; pos moves past it.
    static std::string ReadString(const std::string& text, size_t& pos) {
        std::string out;
        for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
            if (text[pos] != '\\' || pos + 1 >= text.size()) {
                out.push_back(text[pos]);
                continue;
            }
            const char c = text[++pos];
            if (c == 'n')
                out.push_back('\n');
            else if (c == 'r')
                out.push_back('\r');
            else if (c == 't')
                out.push_back('\t');
            else if (c == 'u' && pos + 4 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(pos + 1, 4), nullptr, 16)));
                pos += 4;
            } else
                out.push_back(c);
        }
        ++pos;
        return out;
    }

private:
    KeldoWispDouble(const std::string& folder, bool) : m_folder(folder) {}

    // The text of the list's array, brackets excluded.
    std::string ListText(const std::string& list) const {
        const std::string text = RecordText();
        const size_t at = text.find("\"" + list + "\": [");
        if (at == std::string::npos) return std::string();
        const size_t start = text.find('[', at) + 1;
        int depth = 0;
        for (size_t p = start; p < text.size();) {
            const char c = text[p];
            if (c == '"') {
                ReadString(text, p);
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0) return text.substr(start, p - start);
                --depth;
            }
            ++p;
        }
        return std::string();
    }
    // Flat objects: keys and values that are texts or numbers.
    static std::vector<Object> ParseObjects(const std::string& text) {
        std::vector<Object> objects;
        for (size_t p = 0; p < text.size();) {
            if (text[p] == '"') {
                ReadString(text, p);
                continue;
            }
            if (text[p++] != '{') continue;
            Object object;
            for (;;) {
                p = text.find_first_of("\"}", p);
                if (p == std::string::npos) return objects;
                if (text[p] == '}') {
                    ++p;
                    break;
                }
                const std::string key = ReadString(text, p);
                p = text.find_first_not_of(": ", p);
                if (p == std::string::npos) return objects;
                if (text[p] == '"') {
                    object[key] = ReadString(text, p);
                } else {
                    const size_t end = text.find_first_of(",}", p);
                    object[key] = text.substr(p, end - p);
                    p = end;
                }
            }
            objects.push_back(object);
        }
        return objects;
    }

    TempDir m_dir;
    std::string m_folder;
    PipedChild m_child;
    std::string m_handle;
};
