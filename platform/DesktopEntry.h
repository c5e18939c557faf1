// Desktop Entry files (".desktop"): the one reader of their main group
// ("[Desktop Entry]") for every program, and the Exec rules in both
// directions. Linux shortcuts, autostart entries and the applications the
// desktop knows are all such files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace plat {

// The Exec value (as it stands after the key file's own escapes are undone)
// that runs argv: each argument between double quotes when it holds a
// reserved character (or is empty), with '"', '`', '$' and '\' escaped
// there, and every '%' doubled. False when argv is empty or its program
// holds "=", which an Exec program may not.
bool QuoteExecLine(const std::vector<std::string>& argv, std::string* exec);
// The arguments an Exec value runs, read as desktops read it: field codes
// expand to nothing (no files are given here), "%%" is "%", then the
// value is split as a shell splits words: blanks separate, double quotes
// group with '\' escaping '"', '`', '$' and '\', single quotes group
// literally, and outside quotes '\' takes the next character as it is.
// False for an unclosed quote or no program.
bool SplitExecLine(const std::string& exec, std::vector<std::string>* argv);
// A string value of a Desktop Entry as the file holds it: "\" and the line
// ends escaped, a leading blank as "\s". An Exec value is escaped so after
// QuoteExecLine.
std::string EscapeKeyFileValue(const std::string& value);

class DesktopEntry {
public:
    // A hand-written entry is a few lines; anything far larger is not one.
    static constexpr size_t kMaxEntryBytes = 1 << 20;

    // The keys of every "[Desktop Entry]" group of the text (the first value
    // of a key wins), their escapes ("\s", "\n", "\t", "\r", "\\") undone;
    // blank lines, comments and other groups are passed over. False when
    // the text has no such group.
    bool Parse(const std::string& text);
    // Parse of the file; false when it cannot be read or is larger than
    // kMaxEntryBytes.
    bool Load(const std::string& path);

    bool Has(const std::string& key) const;
    // The value; empty when the key is missing.
    std::string Get(const std::string& key) const;
    // The value of a localised key for the locale ("lang_COUNTRY.ENCODING@MODIFIER"):
    // key[lang_COUNTRY@MODIFIER], key[lang_COUNTRY], key[lang@MODIFIER],
    // key[lang], then key itself, the first that is there.
    std::string GetLocalised(const std::string& key, const std::string& locale) const;
    // GetLocalised of "Name" for the process's message locale (LC_ALL,
    // LC_MESSAGES, LANG, the first that is set).
    std::string GetName() const;
    // The program and arguments of Exec (SplitExecLine); false when there is
    // no Exec or it cannot be read.
    bool GetExecArgv(std::vector<std::string>* argv) const;

private:
    std::map<std::string, std::string> m_keys;
};

}  // namespace plat
