// The Chinese analyzer: forward maximum matching over a small dictionary,
// CLucene's standard terms for everything else, the installed dictionary,
// and searches through CLucene's own query parser.
#include <gtest/gtest.h>

#include <thread>

#include "PaodingTestSupport.h"
#include "search-paoding/PaodingAnalyzer.h"

namespace {

// Checks PaodingAnalyzer at three levels. PaodingAnalyzerTest runs it over the small dictionary
// below and compares terms, offsets, types and increments with hand-written lists or with
// CLucene's StandardAnalyzer. Some tests then read reused streams, also from several threads, and
// compare them with fresh ones. InstalledDictionaryTest switches to the installed dictionary and
// ends with an index searched through the query parser. The dictionary paths are static settings
// of PaodingMaker, so each fixture sets them before it makes its analyzer.
const char kDictionary[] =
    "路由 50 n\n"
    "路由器 97 n\n"
    "配置 1590 v\n"
    "的 3188252 uj\n"
    "\xF0\xA0\xAE\xB7野 3 nr\n"  // U+20BB7 U+91CE
    "中华人民共和国 100 ns\n"
    "人民 200 n\n";

// The order of the members matters: m_dic writes the dictionary and points PaodingMaker at it, and
// only then may m_analyzer be constructed, as its constructor needs a readable dictionary.
class PaodingAnalyzerTest : public ::testing::Test {
protected:
    TestDictionary m_dic{kDictionary};
    PaodingAnalyzer m_analyzer;
};

// The offsets in terms are half-open and count UTF-16 units, not characters.
struct CutCase {
    const char* what;
    std::u16string text;
    std::vector<Term> terms;
};

TEST_F(PaodingAnalyzerTest, CutsHanRunsByForwardMaximumMatching) {
    // In the surrogate case U+20BB7 takes two units, so the two-character word spans 0 to 3 and
    // the next character starts at 3. In the stop-word case "The" and two spaces fill 0 to 4, so
    // the first word starts at 5.
    const std::vector<CutCase> cases = {
        {"longest word first", u"路由器配置", {{u"路由器", 0, 3}, {u"配置", 3, 5}}},
        {"longest word inside a longer one", u"中华人民共和国", {{u"中华人民共和国", 0, 7}}},
        {"a character the dictionary holds alone",
         u"路由器的配置",
         {{u"路由器", 0, 3}, {u"的", 3, 4}, {u"配置", 4, 6}}},
        {"unknown characters as overlapping bigrams", u"甲乙丙", {{u"甲乙", 0, 2}, {u"乙丙", 1, 3}}},
        {"an unknown run between words", u"配置甲乙路由", {{u"配置", 0, 2}, {u"甲乙", 2, 4}, {u"路由", 4, 6}}},
        {"one unknown character alone", u"配置甲", {{u"配置", 0, 2}, {u"甲", 2, 3}}},
        {"mixed token: standard pieces around Han",
         u"WiFi路由器2代",
         {{u"wifi", 0, 4}, {u"路由器", 4, 7}, {u"2", 7, 8}, {u"代", 8, 9}}},
        {"a dictionary word with a surrogate pair", u"\U00020BB7野家", {{u"\U00020BB7野", 0, 3}, {u"家", 3, 4}}},
        {"an unknown pair is one character", u"\U00020000\U00020001", {{u"\U00020000\U00020001", 0, 4}}},
        {"offsets into the text, stop words left out", u"The  路由器 and 配置", {{u"路由器", 5, 8}, {u"配置", 13, 15}}},
        {"an apostrophe ending", u"路由器's", {{u"路由器", 0, 3}}},
        {"punctuation inside a token is no term", u"路.由.器", {{u"路", 0, 1}, {u"由", 2, 3}, {u"器", 4, 5}}},
        {"kana stay a standard piece", u"配置のテスト", {{u"配置", 0, 2}, {u"のテスト", 2, 6}}},
        {"full-width punctuation splits runs", u"路由器，配置。", {{u"路由器", 0, 3}, {u"配置", 4, 6}}},
    };
    // EXPECT rather than ASSERT, so one wrong cut does not hide the cases after it.
    for (const CutCase& c : cases) EXPECT_EQ(Terms(m_analyzer, c.text), c.terms) << c.what;
}

TEST_F(PaodingAnalyzerTest, PiecesOfOneTokenFollowEachOther) {
    // Four terms: "wifi", the overlapping bigrams 甲乙 and 乙丙, and 配置. Overlapping bigrams still
    // advance by one position each, so the terms keep consecutive positions for phrase queries.
    std::vector<FullToken> tokens = AllTokens(m_analyzer, u"wifi甲乙丙 配置");
    ASSERT_EQ(tokens.size(), 4u);
    for (const FullToken& t : tokens) EXPECT_EQ(t.increment, 1) << t;
    EXPECT_EQ(tokens[0].type, L"<ALPHANUM>");
    EXPECT_EQ(tokens[1].type, L"<CJK>");
}

TEST_F(PaodingAnalyzerTest, TextWithoutHanGivesTheStandardTokens) {
    lucene::analysis::standard::StandardAnalyzer standard;
    // No text here holds a Han character. Hangul, kana, lone surrogate halves, an emoji and a
    // 300-letter word are included because they must come out exactly as the standard chain gives
    // them.
    const std::u16string texts[] = {
        u"The quick Brown fox's AT&T I.B.M. 3.14 foo@bar.com www.example.com C++ wasn't",
        u"",
        u"   \t\n ",
        u"Ünïcödé café naïve ÆSIR straße",
        u"한국어 텍스트 テキスト ひらがな",
        std::u16string(300, u'x') + u" tail",
        u"lone \xD800 surrogate \xDC00 halves",
        u"emoji \U0001F600 between",
        u"and or not the a an",
        u"JOHN'S O'NEIL'S U.S.A. u.s.a AT&T's x.y.z.",
    };
    for (const std::u16string& text : texts) {
        // Compares whole FullTokens, so types and increments must match as well as text and
        // offsets.
        EXPECT_EQ(AllTokens(m_analyzer, text), AllTokens(standard, text)) << WStringToUtf8(text);
    }
}

// Streams made while the stop filter counts left-out words into the next
// term's position increment do so too, as the standard chain's.
TEST_F(PaodingAnalyzerTest, StopWordsCountIntoIncrementsWhenTheFilterDefaultSaysSo) {
    // The filter default is shared by the whole process. The old value is read before the change
    // below, and the destructor puts it back even when an ASSERT leaves the test early.
    struct Restore {
        bool was = lucene::analysis::StopFilter::getEnablePositionIncrementsDefault();
        ~Restore() { lucene::analysis::StopFilter::setEnablePositionIncrementsDefault(was); }
    } restore;
    lucene::analysis::StopFilter::setEnablePositionIncrementsDefault(true);
    lucene::analysis::standard::StandardAnalyzer standard;
    // Only "quick" and "dead" survive. "and the" between them is what raises the second increment,
    // while "of it" at the end has no later term to count into.
    const std::u16string text = u"the quick and the dead of it";
    std::vector<FullToken> tokens = AllTokens(m_analyzer, text);
    EXPECT_EQ(tokens, AllTokens(standard, text));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_GT(tokens[1].increment, 1);
    // m_analyzer was made before the default changed, so this holds only if the setting is looked
    // up when a stream is made.
    EXPECT_GT(AllTokens(m_analyzer, u"a 路由器 of 配置").back().increment, 1);
}

TEST_F(PaodingAnalyzerTest, ReusedStreamStartsOverOnEachText) {
    std::wstring first = L"配置 first", second = Wide(u"second 路由器");
    // The last argument tells the reader not to copy, so the strings must outlive the readers; -1
    // takes the length from the terminating null.
    lucene::util::StringReader r1(first.c_str(), -1, false), r2(second.c_str(), -1, false);
    lucene::analysis::TokenStream* s1 = m_analyzer.reusableTokenStream(L"title", &r1);
    // Has to be drained before the next request, which hands out the same stream set on another
    // text.
    std::vector<FullToken> a = Drain(s1);
    lucene::analysis::TokenStream* s2 = m_analyzer.reusableTokenStream(L"title", &r2);
    EXPECT_EQ(s1, s2);  // one stream per thread, kept by the analyzer
    s2->reset();        // the index writer resets it before reading
    std::vector<FullToken> b = Drain(s2);
    // AllTokens makes a new stream for each call, so its result is free of anything left over from
    // the reused one.
    EXPECT_EQ(a, AllTokens(m_analyzer, u"配置 first"));
    EXPECT_EQ(b, AllTokens(m_analyzer, u"second 路由器"));

    std::wstring third = L"again 配置";
    lucene::util::StringReader r3(third.c_str(), -1, false);
    lucene::analysis::TokenStream* s3 = m_analyzer.reusableTokenStream(L"title", &r3);
    lucene::analysis::Token token;
    // One term is taken first, so that the reset has something to undo; without it the stream
    // would go on from the second term.
    ASSERT_TRUE(s3->next(&token));
    s3->reset();  // back to the first term
    EXPECT_EQ(Drain(s3), AllTokens(m_analyzer, u"again 配置"));
}

TEST_F(PaodingAnalyzerTest, ThreadsShareOneAnalyzer) {
    const std::u16string texts[] = {u"路由器配置 WiFi路由器", u"中华人民共和国的人民", u"甲乙丙 \U00020BB7野家",
                                    u"plain English text only"};
    std::vector<std::vector<FullToken>> expected;
    // Worked out on one thread before the others start, and only read by them afterwards.
    for (const auto& t : texts) expected.push_back(AllTokens(m_analyzer, t));
    // One slot per thread, sized up front, so the threads count without a lock and the result is
    // checked once after the join.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n) {
        threads.emplace_back([&, n] {
            for (int i = 0; i < 200; ++i) {
                // The offset n starts the threads on different texts: thread 0 begins with text 0
                // and thread 3 with text 3, so state shared by mistake would mix unlike terms.
                size_t k = static_cast<size_t>(i + n) % 4;
                std::wstring wide = Wide(texts[k]);
                lucene::util::StringReader reader(wide.c_str(), static_cast<int32_t>(wide.size()), false);
                lucene::analysis::TokenStream* s = m_analyzer.reusableTokenStream(L"f", &reader);
                if (Drain(s) != expected[k]) ++mismatches[static_cast<size_t>(n)];
                // Also makes and deletes a stream of its own while this thread's reusable one
                // stays with the analyzer.
                if (AllTokens(m_analyzer, texts[k]) != expected[k]) ++mismatches[static_cast<size_t>(n)];
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// --- the installed dictionary and searches ---

class InstalledDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        PaodingMaker::SetDicHome(InstalledDicHome());
        PaodingMaker::SetPropertiesPath(m_dir / "properties");  // none: defaults
        // Held by pointer because it can only be made once the paths above are set; a plain member
        // would be constructed before SetUp runs.
        m_analyzer = std::make_unique<PaodingAnalyzer>();
    }
    TempDir m_dir;
    std::unique_ptr<PaodingAnalyzer> m_analyzer;
};

TEST_F(InstalledDictionaryTest, CutsRouterConfiguration) {
    EXPECT_EQ(Terms(*m_analyzer, u"路由器配置"), (std::vector<Term>{{u"路由器", 0, 3}, {u"配置", 3, 5}}));
}

TEST_F(InstalledDictionaryTest, EveryWordOfAnIndexedTitleFindsItThroughTheParser) {
    using namespace lucene;
    const std::u16string titles[] = {u"路由器配置指南", u"交换机的安装与维护手册", u"WiFi路由器无线网络设置"};
    store::RAMDirectory dir;
    {
        index::IndexWriter writer(&dir, m_analyzer.get(), true);
        for (const auto& title : titles) {
            document::Document doc;
            // The document takes ownership of the field and deletes it.
            doc.add(*new document::Field(L"title", Wide(title).c_str(),
                                         document::Field::STORE_YES | document::Field::INDEX_TOKENIZED));
            writer.addDocument(&doc);
        }
        // Closed before the searcher opens, which sees only what has been committed to the
        // directory.
        writer.close();
    }
    search::IndexSearcher searcher(&dir);
    queryParser::QueryParser parser(L"title", m_analyzer.get());
    // A new index without deletions numbers its documents in the order they were added, so docId
    // is also the index into titles.
    for (int32_t docId = 0; docId < 3; ++docId) {
        std::vector<Term> words = Terms(*m_analyzer, titles[docId]);
        ASSERT_GE(words.size(), 2u);
        // The whole title is asked first, then each of its words. The parser cuts queries with the
        // analyzer that cut the titles, so both sides should agree on the terms.
        std::vector<std::u16string> queries{titles[docId]};
        for (const Term& w : words) queries.push_back(w.text);
        for (const std::u16string& q : queries) {
            search::Query* query = parser.parse(Wide(q).c_str());
            search::Hits* hits = searcher.search(query);
            bool found = false;
            // Other documents may match too, as 路由器 stands in the first and third titles; the test
            // only asks that the right one is among the hits.
            for (size_t i = 0; i < hits->length(); ++i) found = found || hits->id(static_cast<int32_t>(i)) == docId;
            EXPECT_TRUE(found) << WStringToUtf8(q) << " in " << WStringToUtf8(titles[docId]);
            delete hits;
            delete query;
        }
    }
    searcher.close();
}

}  // namespace
