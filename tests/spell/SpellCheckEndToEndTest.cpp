// /spellCheck.cgi through the real server: a library installed from a
// package with its own index, its spell index built by the index worker
// beside the server, the dictionary zip as make root builds it.
#include <filesystem>

#include "server/ServerFixture.h"
#include "spell/SpellDictFixture.h"
#include "support/KpgFixture.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

std::string Header(const std::string& reply, const std::string& name) {
    const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
    const std::string key = "\r\n" + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    return head.substr(at, head.find("\r\n", at) - at);
}

TEST(SpellCheckEndToEndTest, AlternativeWordsOfALibraryOverTheSocket) {
    ServerFixture f;
    fs::copy_file(std::string(KELDO_BIN_DIR) + "/KeldoIndexProcessor", f.Root() + "KeldoIndexProcessor");
    ASSERT_NO_FATAL_FAILURE(BuildSpellDictZip("installation\nguide\n", f.Root() + "appearance/SpellCheckIndex.zip"));
    KpgFixture kpg;
    kpg.WriteFile(
        "pages/guide/install.html",
        "<html><head><title>Installation</title></head><body>installation of the router, part b</body></html>");
    ASSERT_EQ(kpg.Build(f.Root() + "libraries/spell.kpg", "spelllib", "1.0", {"--build-index"}), 0);

    const int port = f.StartServing();
    ASSERT_GT(port, 0) << f.Log();
    ASSERT_TRUE(f.WaitInitIndex()) << f.Stdout() << f.Log();
    // The worker's spell index beside the library's index.
    const std::string spell = f.Root() + "resources/spelllib/1.0/resources/spellChecker";
    ASSERT_TRUE(fs::is_directory(spell)) << f.Log();
    EXPECT_FALSE(fs::is_empty(spell));

    struct Case {
        std::string input;
        std::string checked;
        std::string naviHids;
        std::string body;
    } cases[] = {
        {"instalation", "0", "", "installation"},
        {"instalation", "1", "", "1"},
        // Markup in the text comes back as the bytes it was.
        {"%3Cb%3Einstalation%3C/b%3E", "0", "", "<b>installation</b>"},
        // Navigation positions (hib, tab, 1 for the subtree), escaped twice
        // more than the query string: only their topics count.
        {"instalation", "0", "1.1%2525091", "installation"},
        {"instalation", "0", "1.1.2%2525090", ""},
        {"instalation", "0", "9%090", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.checked + " " + c.naviHids);
        const std::string reply = Get(port, "/spellCheck.cgi?hasResult=0&lib=spelllib&v=1.0&strNaviHids=" + c.naviHids +
                                                "&originInput=" + c.input + "&hasSpellChecked=" + c.checked);
        EXPECT_EQ(BodyOf(reply), c.body) << reply;
        EXPECT_EQ(Header(reply, "Content-Type"), "text/plain;charset=UTF-8");
        EXPECT_EQ(Header(reply, "X-Content-Type-Options"), "nosniff");
    }
    // The result page's spell step: the dictionary does not know the word,
    // the worker's spell index of the library corrects it, and the search
    // runs again with the correction.
    const std::string page = BodyOf(Get(port, "/newlibSearch.cgi?lib=spelllib&v=1.0&q=ruoter&userInput=ruoter"));
    EXPECT_NE(page.find("class=\"sort\">&nbsp;router&nbsp;</a>"), std::string::npos) << page;
    EXPECT_NE(page.find("var hasResult=\"1\";"), std::string::npos);
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

}  // namespace
