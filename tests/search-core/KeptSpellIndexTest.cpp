// The spell index of the shipped dictionary kept between starts: taken
// only when it is of the dictionary and holds its words, built (and kept
// anew) otherwise, with the same suggestions either way.
#include <gtest/gtest.h>

#include <CLucene.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search-core/KeptSpellIndex.h"
#include "search-core/SpellCorrect.h"
#include "search-core/TestIndex.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {

using searchcore::LoadedSpellIndex;
using searchcore::LoadSpellIndex;

const std::vector<std::wstring> kWords = {L"router", L"routers", L"route", L"switch", L"switches", L"install",
                                          L"installation", L"configure", L"configuration", L"vlan"};

// A dictionary as the server unzips it: the words as terms of "spell".
void WriteWords(const std::string& folder, const std::vector<std::wstring>& words) {
    std::vector<TestDocument> docs;
    for (const std::wstring& w : words) docs.push_back({{L"spell", w, false}});
    WriteTestIndex(folder, docs);
}

// The suggestions of a table of words, misspelt and right.
std::vector<std::string> Suggestions(searchcore::SpellCheck& check) {
    std::vector<std::string> out;
    for (const char* word : {"routr", "ruoter", "swich", "instal", "configuraton", "vlna", "router", "xyzzyq"}) {
        std::string line = std::string(word) + ":";
        for (const StdString& s : check.SuggestSimilar(StdString(Utf8ToWString(word)), 3))
            line += " " + WideToUtf8(s);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> Built(const std::string& words) {
    LoadedSpellIndex loaded;
    TempDir nowhere;
    EXPECT_TRUE(LoadSpellIndex(words, nowhere / "kept", "", false, nullptr, loaded));
    EXPECT_FALSE(loaded.taken);
    return Suggestions(*loaded.check);
}

}  // namespace

TEST(KeptSpellIndex, IsTakenOnlyWhenOfTheDictionaryAndItsWords) {
    TempDir dir;
    const std::string words = dir / "words", kept = dir / "kept";
    WriteWords(words, kWords);
    const std::vector<std::string> expected = Built(words);

    // The first load builds and keeps; the next takes the copy.
    LoadedSpellIndex first;
    std::string error;
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp one", true, nullptr, first, &error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(first.taken);
    EXPECT_EQ(Suggestions(*first.check), expected);
    LoadedSpellIndex second;
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp one", true, nullptr, second));
    EXPECT_TRUE(second.taken);
    EXPECT_EQ(Suggestions(*second.check), expected);
    EXPECT_GT(second.check->StoredTableBytes(), 0u);

    // Another stamp (another dictionary file, or another way of building):
    // built anew, and the copy replaced by the new one.
    LoadedSpellIndex other;
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp two", true, nullptr, other));
    EXPECT_FALSE(other.taken);
    LoadedSpellIndex again;
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp two", true, nullptr, again));
    EXPECT_TRUE(again.taken);
    EXPECT_FALSE(std::filesystem::exists(kept + ".new-" + std::to_string(::getpid())));

    // A copy of other words under the dictionary's stamp: its documents
    // are not the words, so it is built anew.
    const std::string fewer = dir / "fewer";
    WriteWords(fewer, {kWords.begin(), kWords.begin() + 4});
    LoadedSpellIndex wrong;
    ASSERT_TRUE(LoadSpellIndex(fewer, kept, "stamp two", false, nullptr, wrong));
    EXPECT_FALSE(wrong.taken);
    EXPECT_EQ(Suggestions(*wrong.check), Built(fewer));

    // No stamp: nothing taken, nothing kept.
    LoadedSpellIndex unnamed;
    ASSERT_TRUE(LoadSpellIndex(words, dir / "unnamed", "", true, nullptr, unnamed));
    EXPECT_FALSE(unnamed.taken);
    EXPECT_FALSE(std::filesystem::exists(dir / "unnamed"));
}

TEST(KeptSpellIndex, ABrokenOrUnwritableCopyOnlyCostsTheBuilding) {
    TempDir dir;
    const std::string words = dir / "words", kept = dir / "kept";
    WriteWords(words, kWords);
    const std::vector<std::string> expected = Built(words);
    {
        LoadedSpellIndex loaded;
        ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp", true, nullptr, loaded));
    }
    // The copy's compound file cut short: built anew, and kept whole again.
    for (const auto& entry : std::filesystem::directory_iterator(kept))
        if (entry.path().extension() == ".cfs")
            std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) / 3);
    LoadedSpellIndex rebuilt;
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp", true, nullptr, rebuilt));
    EXPECT_FALSE(rebuilt.taken);
    EXPECT_EQ(Suggestions(*rebuilt.check), expected);
    LoadedSpellIndex taken;
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp", true, nullptr, taken));
    EXPECT_TRUE(taken.taken);

    // A folder where nothing can be written: the index is built and used,
    // and what kept it from being kept is told.
    if (::geteuid() != 0) {
        const std::string locked = dir / "locked";
        std::filesystem::create_directory(locked);
        ::chmod(locked.c_str(), 0500);
        LoadedSpellIndex loaded;
        std::string error;
        ASSERT_TRUE(LoadSpellIndex(words, locked + "/kept", "stamp", true, nullptr, loaded, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Suggestions(*loaded.check), expected);
        ::chmod(locked.c_str(), 0700);
    }
    {
        // A kept path that is a file: the same.
        const std::string file = dir / "file";
        std::ofstream(file) << "not a folder";
        LoadedSpellIndex loaded;
        std::string error;
        ASSERT_TRUE(LoadSpellIndex(words, file + "/kept", "stamp", true, nullptr, loaded, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Suggestions(*loaded.check), expected);
    }
}

TEST(KeptSpellIndex, AStopEndsTheLoadingEitherWay) {
    TempDir dir;
    const std::string words = dir / "words", kept = dir / "kept";
    WriteWords(words, kWords);
    LoadedSpellIndex loaded;
    EXPECT_FALSE(LoadSpellIndex(words, kept, "stamp", true, [] { return true; }, loaded));
    EXPECT_FALSE(loaded.check);
    EXPECT_FALSE(std::filesystem::exists(kept));
    ASSERT_TRUE(LoadSpellIndex(words, kept, "stamp", true, nullptr, loaded));
    EXPECT_FALSE(LoadSpellIndex(words, kept, "stamp", true, [] { return true; }, loaded));
    EXPECT_FALSE(loaded.check);
}
