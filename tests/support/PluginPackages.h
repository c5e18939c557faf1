// Plug-in packages made at test time, as the catalogue serves them: zip
// archives of one top folder (a shortcut package with desktop/sysconfig/,
// or a library package of one folder per plug-in), signed with a test key,
// and the hostile variants a package of the outside may be. Each is
// described as the catalogue describes it: size, MD5 and signature.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/MD5.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"
#include "support/ZipForge.h"

struct BuiltPackage {
    std::string file;  // the archive
    std::string name;  // its file name, for the online double's /files/
    int32_t length = 0;
    std::string md5;
    std::string signature;
};

class PluginPackages {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // Packages are written into folder (the online double's files).
    PluginPackages(const std::string& folder, const SigningKey& key) : m_folder(folder), m_key(key) {}

    // Any entries; linkName marks one of them as a symbolic link.
    BuiltPackage Make(const std::string& name, const Entries& entries, const std::string& linkName = "") const {
        const std::string file = m_folder + "/" + name;
        WriteRawArchive(file, entries, linkName);
        return Describe(file);
    }
    // A shortcut package: top/desktop/sysconfig/<item>.xml and the desktop
    // files beside it.
    BuiltPackage Shortcut(const std::string& name, const std::string& top, const std::string& item,
                          const std::string& version) const {
        return Make(name, {{top + "/desktop/sysconfig/" + item, "<item version='" + version + "'/>"},
                           {top + "/desktop/img/" + top + ".png", "picture " + version},
                           {top + "/desktop/readme.txt", "version " + version}});
    }
    // A library package: top/<plug-in>/<files> per plug-in.
    BuiltPackage Library(const std::string& name, const std::string& top,
                         const std::map<std::string, Entries>& plugins) const {
        Entries entries;
        for (const auto& plugin : plugins)
            for (const auto& file : plugin.second)
                entries.push_back({top + "/" + plugin.first + "/" + file.first, file.second});
        return Make(name, entries);
    }
    // A deflated entry of `size` zero bytes (the bounds refuse it).
    BuiltPackage Bomb(const std::string& name, const std::string& entry, uint64_t size) const {
        ForgedEntry e;
        e.name = entry;
        e.method = 8;
        e.data = DeflatedZeros(size, e.crc);
        e.size = size;
        const std::string file = m_folder + "/" + name;
        WriteForgedZip(file, {e});
        return Describe(file);
    }
    // Size, digest and signature of a file.
    BuiltPackage Describe(const std::string& file) const {
        BuiltPackage p;
        p.file = file;
        p.name = std::filesystem::path(file).filename();
        p.length = static_cast<int32_t>(std::filesystem::file_size(file));
        MD5::GetFileMD5(file, p.md5);
        p.signature = m_key.Sign(file);
        return p;
    }

    // A version.exe of a library plug-in: a script that writes its working
    // folder's name into the marker file.
    static std::string MarkerScript(const std::string& marker) {
        return "#!/bin/sh\nbasename \"$PWD\" >> '" + marker + "'\n";
    }

private:
    std::string m_folder;
    const SigningKey& m_key;
};
