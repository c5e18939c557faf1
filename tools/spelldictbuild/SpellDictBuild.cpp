// spelldictbuild WORDLIST ZIP [KEPT]: the spelling dictionary of the
// installation, appearance/SpellCheckIndex.zip. The lower-case ASCII words
// of two letters or more of the word list (one a line) become one document
// each in an index with the field "spell", which is zipped. With KEPT, the
// spell index the server builds of that dictionary at its first start is
// built now and kept in the folder KEPT (resources/SpellCheckIndex.built),
// so that no start of the installation builds it. A developer tool run by
// make root; it is not laid out into the installation.
#include <CLucene.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "platform/ZipFile.h"
#include "search-core/KeptSpellIndex.h"
#include "search-core/SpellCorrect.h"
#include "search-core/LuceneText.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

namespace {

bool IsDictionaryWord(const std::string& word) {
    if (word.size() < 2) return false;
    for (char c : word)
        if (c < 'a' || c > 'z') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: spelldictbuild WORDLIST ZIP [KEPT]\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "spelldictbuild: cannot read %s\n", argv[1]);
        return 1;
    }
    std::set<std::string> words;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsDictionaryWord(line)) words.insert(line);
    }
    const std::string zipPath = argv[2];
    const std::string folder = zipPath + ".index";
    if (HFile::IsDirExist(folder)) HFile::DeleteDir(folder + "/");
    HFile::CreateDirs(folder);
    try {
        lucene::analysis::WhitespaceAnalyzer analyzer;
        lucene::index::IndexWriter writer(folder.c_str(), &analyzer, true);
        for (const std::string& w : words) {
            lucene::document::Document doc;
            doc.add(*_CLNEW lucene::document::Field(
                L"spell", searchcore::ToLuceneText(StdString(Utf8ToWString(w))).c_str(),
                lucene::document::Field::STORE_NO | lucene::document::Field::INDEX_UNTOKENIZED));
            writer.addDocument(&doc);
        }
        writer.optimize();
        writer.close();
    } catch (CLuceneError& e) {
        std::fprintf(stderr, "spelldictbuild: %s\n", e.what());
        return 1;
    }
    ZipFile zip;
    bool ok = zip.Create(zipPath) && zip.AddFolder("", folder) && zip.Close();
    if (!ok) {
        HFile::DeleteDir(folder + "/");
        std::fprintf(stderr, "spelldictbuild: cannot write %s\n", zipPath.c_str());
        return 1;
    }
    if (argc == 4) {
        searchcore::LoadedSpellIndex loaded;
        std::string error;
        try {
            ok = searchcore::LoadSpellIndex(folder, argv[3], searchcore::KeptSpellIndexStamp(zipPath), true,
                                            nullptr, loaded, &error) &&
                 error.empty();
        } catch (CLuceneError& e) {
            error = e.what();
            ok = false;
        }
        if (!ok) {
            HFile::DeleteDir(folder + "/");
            std::fprintf(stderr, "spelldictbuild: the spell index is not kept in %s: %s\n", argv[3], error.c_str());
            return 1;
        }
    }
    HFile::DeleteDir(folder + "/");
    std::printf("spelldictbuild: %zu words into %s\n", words.size(), zipPath.c_str());
    return 0;
}
