// One kpg package built from the command line's options: its entries in
// the order they are stored, the generated profile.xml, navi.xml and
// md5.xml, and the archive written in one step at the end.
#pragma once

#include <string>
#include <vector>

#include "KpgOptions.h"

class KpgNavi;

class KpgPackage {
public:
    explicit KpgPackage(const KpgOptions& options) : m_o(options) {}
    // Builds and writes the package; false with the reason (nothing is
    // written then, an older file at the output path stays).
    bool Build(std::string& error);

    // Package paths kpgbuild stores from folders: lower-case ASCII letters,
    // digits, ".", "-", "_" and "/" between non-empty parts, no "." or "..".
    static bool IsAllowedPath(const std::string& path);

private:
    struct Entry {
        std::string name;
        std::string file;  // stored from this file, or
        std::string data;  // these bytes when file is empty
    };

    // The relative paths of every file below dir, in byte order.
    bool ListFiles(const std::string& dir, std::vector<std::string>& files, std::string& error) const;
    bool ListLevel(const std::string& dir, const std::string& rel, std::vector<std::string>& files,
                   std::string& error) const;
    bool MakeNavi(KpgNavi& navi, const std::vector<std::string>& files, std::string& error) const;
    bool MakeProfile(const KpgNavi& navi, const std::vector<std::string>& indexFiles, std::string& xml,
                     std::string& error) const;
    bool Add(Entry entry, std::string& error);
    bool Write(std::string& error) const;

    const KpgOptions& m_o;
    std::vector<Entry> m_entries;
    std::string m_outReal;  // the output file's real path, when it exists
};
