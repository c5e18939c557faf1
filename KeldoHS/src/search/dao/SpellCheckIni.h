// The replacement words of the installation, appearance/SpellCheck.ini:
// UTF-8 lines "key=value", the value a list of words separated by ";".
// Keys are matched against the lower-cased user text, so a key with
// upper-case letters never matches.
#pragma once

#include <map>

#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class SpellCheckIni {
public:
    static SpellCheckIni* GetInstance();

    // A copy of the map; read from the file while the map is empty (a
    // missing file leaves it empty, so the next call reads again).
    std::map<StdString, StdString> GetMap();
    // Tests: forgets the map, so the next call reads the file again.
    void ClearForTest();

private:
    // Lines trimmed; empty lines, lines without "=" and empty keys skipped;
    // a key seen again keeps its first value.
    void Load();

    HLock m_lock;
    std::map<StdString, StdString> m_map;
};
