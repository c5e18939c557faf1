// Where the Chinese analyzer finds its dictionary. The settings are given
// once, before the first analyzer is made; every analyzer made with the
// same settings shares one dictionary, read on first demand.
//
// The properties file (UTF-8 "key=value" lines; a missing file, key or
// value: the default) knows one key:
//   paoding.dic.files  comma-separated dictionary file names inside the
//                      dictionary folder, read in order ("dict.txt")
#pragma once

#include <functional>
#include <memory>
#include <string>

class PaodingDictionary;

class PaodingMaker {
public:
    // The dictionary folder (narrow system text).
    static void SetDicHome(const std::string& path);
    // The properties file (narrow system text).
    static void SetPropertiesPath(const std::string& path);
    // The dictionary of the current settings, read when they name one not
    // read yet. Throws CLuceneError (CL_ERR_IO) when no dictionary file can
    // be read. Null when stopped (if given) turns true while it is read:
    // nothing is kept then, and the next call reads it again.
    static std::shared_ptr<const PaodingDictionary> GetDictionary(const std::function<bool()>& stopped = nullptr);
};
