// Completing topic requests: TOC libraries, patches and their base, home
// pages and home topics, topic URLs, PDF topics.
#include <functional>

#include "NaviTestSupport.h"
#include "navi/service/NaviService.h"

namespace {

// B 1 is a base, B 2 its patch (the top of the family); N 1 a base whose
// navigation names no file any package holds.
class NaviServiceTest : public NaviTest {
protected:
    // Both versions of B share one navigation. Its first topic, h0, names a library Q that is not
    // installed, so the home topic is the next one, t1.
    void SetUp() override {
        NaviTest::SetUp();
        const std::string navi = File("navi.xml", R"(<topics>
  <topic id="h0" url="ghost.htm" txt="Ghost" libId="Q" libVersion="9"/>
  <topic id="t1" url="a.htm" txt="A" libId="B" libVersion="2"/>
  <topic id="t2" url="base-only.htm" txt="Base" libId="B" libVersion="1"/>
</topics>)");
        // a.htm is in both packages, base-only.htm only in the base and p.htm only in the patch.
        // The entry asked for thus shows which package answered.
        LibraryDTOPtr base = AddLib(
            u"B", u"1", u"0", Package("B1.kpg", {{"resources/a.htm", "a1"}, {"resources/base-only.htm", "b"}}), navi);
        LibraryDTOPtr patch =
            AddLib(u"B", u"2", u"1",
                   Package("B2.kpg",
                           {{"resources/a.htm", "a2"}, {"resources/p.htm", "p"}, {"resources/pdfnavi.xml", kPdfNavi}}),
                   navi, u"1");
        // The base is added before the patch exists, so the links to the top of the family are set
        // once both are there.
        base->SetTopLib(patch);
        patch->SetTopLib(patch);
        patch->SetLibName(u"Patch");
        patch->SetProductVersion(u"PV");
        // The only topic here names Q as well, so N has no home topic to fall back to.
        AddLib(u"N", u"1", u"0", Package("N1.kpg", {{"resources/other.htm", "o"}}),
               File("n.xml", "<topics><topic id=\"g\" url=\"ghost.htm\" libId=\"Q\" libVersion=\"9\"/></topics>"));
    }
    // d2 is nested in d1, so finding it takes a search below the first level. Only the patch holds
    // this file.
    static constexpr const char* kPdfNavi =
        "<pdfs><topic id=\"d1\" url=\"pdf/a b.pdf\" libId=\"B\" libVersion=\"1\">"
        "<topic id=\"d2\" url=\"pdf/c+d.pdf\" libId=\"B\" libVersion=\"2\"/></topic></pdfs>";

    static TopicBrowseDTO Request(const StdString& lib, const StdString& version) {
        TopicBrowseDTO dto;
        dto.SetLibId(lib);
        dto.SetLibVersion(version);
        return dto;
    }
};

// A topic URL reads pages/library/version/TOC library/TOC version/entry.
// "pages/B/2/B/1/resources/base-only.htm" is therefore B 2 being browsed with the file coming from
// its base, B 1. Each case starts from a fresh request for B 2, which its prepare step changes.
TEST_F(NaviServiceTest, RequestCompletion) {
    NaviService* s = NaviService::GetInstance();
    struct Case {
        const char* name;
        std::function<void(TopicBrowseDTO&)> prepare;
        bool reset;
        const char* topicUrl;
        const char* homePage;
    } cases[] = {
        {"TOC \"null\" names the browsed library",
         [](TopicBrowseDTO& d) {
             // The word "null" counts as no TOC library, so B 2 takes both places in the URL. A
             // request by path alone leaves the id in the topic URL empty, while the home page
             // still gets its own, t1.
             d.SetTocLibId(u"null");
             d.SetTocLibVersion(u"null");
             d.SetTopicPath("resources/a.htm");
         },
         true, "pages/B/2/B/2/resources/a.htm?ft=99&fe=0&id=", "pages/B/2/B/2/resources/a.htm?id=t1"},
        {"a missing version is the newest patch's",
         [](TopicBrowseDTO& d) {
             // This clears the version that Request set; the 2 in the expected URLs is looked up
             // from the family.
             d.SetLibVersion(u"");
             d.SetTopicId(u"t1");
         },
         true, "pages/B/2/B/2/resources/a.htm?ft=99&fe=0&id=t1", "pages/B/2/B/2/resources/a.htm?id=t1"},
        {"a home page no package holds falls back to the home topic",
         [](TopicBrowseDTO& d) { d.SetHomePage("resources/nowhere.htm"); }, true,
         "pages/B/2/B/2/resources/a.htm?ft=99&fe=0&id=t1", "pages/B/2/B/2/resources/a.htm?id=t1"},
        {"a home page of the package", [](TopicBrowseDTO& d) { d.SetHomePage("resources/p.htm"); }, true,
         "pages/B/2/B/2/resources/p.htm?ft=99&fe=0&id=", "pages/B/2/B/2/resources/p.htm"},
        {"a topic whose file only the base holds", [](TopicBrowseDTO& d) { d.SetTopicId(u"t2"); }, true,
         "pages/B/2/B/1/resources/base-only.htm?ft=99&fe=0&id=t2", "pages/B/2/B/2/resources/a.htm?id=t1"},
        {"an unknown topic id", [](TopicBrowseDTO& d) { d.SetTopicId(u"zz"); }, true,
         "pages/B/2/B/2/resources/a.htm?id=t1", "pages/B/2/B/2/resources/a.htm?id=t1"},
        {"no qualifying home topic: the home page is copied",
         [](TopicBrowseDTO& d) {
             // With neither a held home page nor a home topic, the given home page stays unchanged
             // and serves as the topic URL too.
             d.SetLibId(u"N");
             d.SetLibVersion(u"1");
             d.SetHomePage("resources/nowhere.htm");
         },
         true, "resources/nowhere.htm", "resources/nowhere.htm"},
        {"a library not installed", [](TopicBrowseDTO& d) { d.SetLibVersion(u"7"); }, false, "", ""},
    };
    for (const Case& c : cases) {
        TopicBrowseDTO dto = Request(u"B", u"2");
        c.prepare(dto);
        EXPECT_EQ(s->ResetTopicBrowseParameters(&dto), c.reset) << c.name;
        EXPECT_EQ(dto.GetTopicUrl(), c.topicUrl) << c.name;
        EXPECT_EQ(dto.GetHomePage(), c.homePage) << c.name;
    }
    // The name and product version are those SetUp gave the patch, copied into the request on
    // completion.
    TopicBrowseDTO patch = Request(u"B", u"2");
    ASSERT_TRUE(s->ResetTopicBrowseParameters(&patch));
    EXPECT_EQ(U8(patch.GetLibName()), "Patch");
    EXPECT_EQ(U8(patch.GetProductVer()), "PV");
    EXPECT_EQ(U8(patch.GetLanguage()), "en_us");
    EXPECT_EQ(s->ResolveTopic(nullptr), -1);
    // Logged by the last case of the table, the one that asks for version 7.
    EXPECT_NE(LogText().find("Cannot reset parameters of topic browse: The library (id=[B], version=[7]) can not be "
                             "found."),
              std::string::npos);
}

// The results as the table shows them: 0 for a topic found, whatever the case of the path; 101 for
// a file that is held but that no topic names; 102 for a file neither package holds; 103 for a
// path that is empty or not under resources/.
TEST_F(NaviServiceTest, TopicByPath) {
    NaviService* s = NaviService::GetInstance();
    struct Case {
        const char* path;
        int result;
        const char* topicId;
        const char* tocVersion;
    } cases[] = {
        {"resources/a.htm", 0, "t1", "2"},
        {"resources/A.HTM", 0, "t1", "2"},
        {"resources/base-only.htm", 0, "t2", "1"},
        {"resources/p.htm", 101, "", "2"},
        {"resources/none.htm", 102, "", "2"},
        {"", 103, "", "2"},
        {"pages/a.htm", 103, "", "2"},
    };
    for (const Case& c : cases) {
        TopicBrowseDTO dto = Request(u"B", u"2");
        dto.SetTocLibId(u"B");
        // The TOC version starts as 2, so the 1 expected for base-only.htm can only come from the
        // look-up, which moves it to the base.
        dto.SetTocLibVersion(u"2");
        dto.SetTopicPath(c.path);
        EXPECT_EQ(s->FillTopicByPath(&dto), c.result) << c.path;
        EXPECT_EQ(U8(dto.GetTopicId()), c.topicId) << c.path;
        EXPECT_EQ(U8(dto.GetTocLibVersion()), c.tocVersion) << c.path;
    }
    EXPECT_EQ(s->FillTopicByPath(nullptr), -1);
}

TEST_F(NaviServiceTest, TopicUrls) {
    NaviService* s = NaviService::GetInstance();
    TopicBrowseDTO dto = Request(u"B", u"2");
    dto.SetTocLibId(u"B");
    dto.SetTocLibVersion(u"1");
    // The characters that would change the meaning of a URL are escaped, "+" to %2B, "&" to %26,
    // "#" to %23 and "%" to %25, while the slashes stay.
    dto.SetTopicPath("resources/c+d&e#f%.htm");
    dto.SetTopicId(u"t");
    dto.SetFe(u"3&4");
    s->BuildTopicUrl(dto);
    EXPECT_EQ(dto.GetTopicUrl(), "pages/B/2/B/1/resources/c%2Bd%26e%23f%25.htm?ft=99&fe=3&4&id=t");
    // The keyword is added only when set, with its space written as "+". Building again on the
    // same request replaces the earlier URL.
    dto.SetKeyword(u"a b");
    s->BuildTopicUrl(dto);
    EXPECT_EQ(dto.GetTopicUrl(), "pages/B/2/B/1/resources/c%2Bd%26e%23f%25.htm?ft=99&fe=3&4&id=t&keyword=a+b");

    // Parsing starts at "pages/" wherever it stands, takes four parts for the two libraries and
    // keeps the rest as the path, with its query and without decoding %20. With four parts but no
    // path after resources the libraries are still filled in; with fewer parts nothing is.
    struct Case {
        const char* url;
        const char* lib;
        const char* tocVersion;
        const char* path;
        bool parsed;
    } cases[] = {
        {"/x/pages/L/V/T/TV/resources/a%20b.htm?id=1", "L", "TV", "resources/a%20b.htm?id=1", true},
        {"pages/L/V/T/TV/resources", "L", "TV", "", false},
        {"pages/L/V/T", "", "", "", false},
        {"no pages here", "", "", "", false},
        {"", "", "", "", false},
    };
    for (const Case& c : cases) {
        TopicBrowseDTO parsed = s->ParseTopicUrl(c.url);
        EXPECT_EQ(U8(parsed.GetLibId()), c.lib) << c.url;
        EXPECT_EQ(U8(parsed.GetTocLibVersion()), c.tocVersion) << c.url;
        EXPECT_EQ(parsed.GetTopicPath(), c.path) << c.url;
        EXPECT_EQ(parsed.IsTopicPathParsed(), c.parsed) << c.url;
    }
}

// Inside a request's scope a question asked again gets the first answer,
// with the TOC library it set; a question that differs in any part, and any
// question after the scope, is looked up anew.
TEST_F(NaviServiceTest, AScopeAnswersAQuestionOnce) {
    NaviService* s = NaviService::GetInstance();
    // The answer and the TOC library left in the request are joined into one string, so one
    // comparison covers both effects of FindTopicEntry.
    auto ask = [&](const char16_t* tocVersion, const std::string& entry, bool update) {
        TopicBrowseDTO dto = Request(u"B", u"2");
        dto.SetTocLibId(u"B");
        dto.SetTocLibVersion(tocVersion);
        const std::string found = s->FindTopicEntry(dto, entry, update);
        return found + "|" + U8(dto.GetTocLibId()) + "/" + U8(dto.GetTocLibVersion());
    };
    // These answers are taken before a scope exists and serve as the reference for those inside
    // it.
    const std::string fromBase = ask(u"2", "resources/base-only.htm", true);
    const std::string kept = ask(u"2", "resources/base-only.htm", false);
    const std::string patched = ask(u"2", "resources/p.htm", true);
    const std::string otherToc = ask(u"1", "resources/p.htm", true);
    const std::string none = ask(u"2", "resources/none.htm", true);
    {
        NaviService::EntryScope scope;
        // The first round looks each question up, the second gets the remembered answers. The
        // questions differ only in entry, TOC version or update flag, so leaving one of these out
        // of the comparison would mix up their answers.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(ask(u"2", "resources/base-only.htm", true), fromBase) << twice;
            EXPECT_EQ(ask(u"2", "resources/base-only.htm", false), kept) << twice;
            EXPECT_EQ(ask(u"2", "resources/p.htm", true), patched) << twice;
            EXPECT_EQ(ask(u"1", "resources/p.htm", true), otherToc) << twice;
            EXPECT_EQ(ask(u"2", "resources/none.htm", true), none) << twice;
        }
    }
    // With update set, the TOC library moves to the base that holds the file, B/1; without it the
    // same entry is found but B/2 stays. An entry not found leaves it alone as well.
    EXPECT_EQ(fromBase, "resources/base-only.htm|B/1");
    EXPECT_EQ(kept, "resources/base-only.htm|B/2");
    EXPECT_EQ(patched, "resources/p.htm|B/2");
    EXPECT_EQ(none, "|B/2");
}

TEST_F(NaviServiceTest, PackageEntriesAndPdfTopics) {
    NaviService* s = NaviService::GetInstance();
    // The answer is the entry as the package spells it, whatever the case asked for.
    EXPECT_EQ(s->CheckPackageEntry(u"B", u"2", "Resources/P.htm"), "resources/p.htm");
    // Only the named package is searched here, without the fall-back to the base that
    // FindTopicEntry has.
    EXPECT_EQ(s->CheckPackageEntry(u"B", u"2", "resources/base-only.htm"), "");
    EXPECT_EQ(s->CheckPackageEntry(u"B", u"9", "resources/p.htm"), "");
    EXPECT_TRUE(s->IsLibTypeOf(u"B", u"2", u"0"));
    EXPECT_FALSE(s->IsLibTypeOf(u"B", u"2", u"1"));

    // The last argument picks the PDF topic, while the one before it becomes the id in the URL: d2
    // is found and x1 is written.
    TopicBrowseDTO nested = s->GetPdfTopic(u"B", u"2", u"x1", u"d2");
    EXPECT_EQ(nested.GetTopicUrl(), "pages/B/2/B/2/pdf/c+d.pdf?id=x1");
    EXPECT_EQ(nested.GetTopicPath(), "pdf/c+d.pdf");
    // PDF topic ids are compared with their case, so D2 is not d2. The result has no URL but still
    // carries the id x1.
    TopicBrowseDTO missing = s->GetPdfTopic(u"B", u"2", u"x1", u"D2");
    EXPECT_EQ(missing.GetTopicUrl(), "");
    EXPECT_EQ(U8(missing.GetTopicId()), "x1");
    // B 1 has no pdfnavi.xml, and the patch's is not used in its place. This gives the second
    // message checked below, the failed D2 look-up the first.
    EXPECT_EQ(s->GetPdfTopic(u"B", u"1", u"x1", u"d1").GetTopicUrl(), "");
    const std::string log = LogText();
    EXPECT_NE(log.find("Can't find the pdf topic node!"), std::string::npos);
    EXPECT_NE(log.find("PDF navi.xml is not exist!"), std::string::npos);
}

}  // namespace
