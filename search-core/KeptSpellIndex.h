// The spell index of the shipped spelling dictionary, kept in a folder of
// its own. Building the index of some sixty thousand words takes about a
// second; the kept copy is read in a few milliseconds. The copy names what
// it was built of (the dictionary file's digest and the way SpellCorrect
// builds, which changes with kBuiltWay), and it is replaced whole, so it is
// either an earlier complete copy or the new one.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lucene {
namespace store {
class RAMDirectory;
}
}  // namespace lucene

namespace searchcore {

class SpellCheck;

// What the index built of the dictionary file at path is kept under; empty
// when the file cannot be read (nothing is then kept or taken).
std::string KeptSpellIndexStamp(const std::string& dictionaryFile);

struct LoadedSpellIndex {
    std::unique_ptr<lucene::store::RAMDirectory> directory;
    std::unique_ptr<SpellCheck> check;  // over directory, its searcher open
    bool taken = false;                 // from the kept copy, not built
};

// The spell check of the dictionary whose words are the terms of the field
// "spell" of the index in wordsFolder: taken from the copy in keptFolder
// when that copy is of stamp and its documents are those words, else built
// in memory and, when keep, kept in keptFolder for the next time (a copy
// that cannot be written is only told in keepError). False when stopped
// (if given) turned true first. The engine's errors while building reach
// the caller.
bool LoadSpellIndex(const std::string& wordsFolder, const std::string& keptFolder, const std::string& stamp,
                    bool keep, const std::function<bool()>& stopped, LoadedSpellIndex& loaded,
                    std::string* keepError = nullptr);

}  // namespace searchcore
