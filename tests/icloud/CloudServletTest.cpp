// CloudMessageServlet in process: the default reply's hints in their
// single-quoted shape whatever the texts hold, the login state, the hint
// settings and the restore state of the cloud page.
#include <gtest/gtest.h>

#include "collect/dao/CollectionFileList.h"
#include "icloud/CloudFixture.h"
#include "icloud/dao/RestoreLibsConfig.h"
#include "searchpages/ServletCall.h"
#include "servlet/new/CloudMessageServlet.h"
#include "support/HostileInputs.h"

using namespace cloud_test;

namespace {

// The value of a single-quoted script string starting at from, unescaped,
// and where its closing quote stands (npos when it has none).
std::u16string ScriptString(const std::u16string& text, size_t from, size_t* end) {
    std::u16string out;
    for (size_t i = from; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\'') {
            *end = i;
            return out;
        }
        if (c != u'\\' || i + 1 >= text.size()) {
            out.push_back(c);
            continue;
        }
        const char16_t n = text[++i];
        if (n == u'u' && i + 4 < text.size()) {
            out.push_back(static_cast<char16_t>(std::stoi(WideToUtf8(StdString(text.substr(i + 1, 4))), nullptr, 16)));
            i += 4;
        } else {
            out.push_back(n == u'n' ? u'\n' : n == u'r' ? u'\r' : n == u't' ? u'\t' : n);
        }
    }
    *end = std::u16string::npos;
    return out;
}

class CloudServletTest : public CloudTest {
protected:
    void TearDown() override {
        CloudMessageServlet::SetRecoveryHintOn(true);
        CollectionFileList::GetInstance()->ClearForTest();
        CloudTest::TearDown();
    }
    static ServletReply Call(const std::string& query) {
        return CallServlet<CloudMessageServlet>("/cloudMessageServlet.cgi" + query);
    }
};

TEST_F(CloudServletTest, HintsStayInsideTheirQuotes) {
    for (const std::u16string& value : HostileInputs()) {
        const std::u16string reply = CloudMessageServlet::BuildHintReply(StdString(value), StdString(value)).Str();
        const std::u16string head = u"{'login_state':'login','backup_information':'";
        ASSERT_EQ(reply.rfind(head, 0), 0u);
        size_t end = 0;
        EXPECT_EQ(ScriptString(reply, head.size(), &end), value);
        ASSERT_NE(end, std::u16string::npos);
        const std::u16string middle = u"',recovery_information:'";
        ASSERT_EQ(reply.compare(end, middle.size(), middle), 0) << WideToUtf8(StdString(value));
        size_t last = 0;
        EXPECT_EQ(ScriptString(reply, end + middle.size(), &last), value);
        EXPECT_EQ(reply.substr(last), u"'}");
        // Nothing that could end a script element or start markup.
        EXPECT_EQ(reply.find(u'<'), std::u16string::npos);
    }
}

TEST_F(CloudServletTest, LoginHintsAndTheirSettings) {
    UserName() = "";
    ServletReply reply = Call("");
    EXPECT_EQ(reply.body, "{\"login_state\":\"no_login\"}");
    EXPECT_NE(reply.head.find("X-Content-Type-Options: nosniff"), std::string::npos) << reply.head;
    EXPECT_NE(reply.contentType.find("text/plain"), std::string::npos);

    UserName() = "alice";
    UseTexts({{"kpg.home.page.cloud.backup.tip", "back 'up' \\ now"},
              {"kpg.home.page.cloud.recovery.tip", "restore </script>"}});
    const std::string none = "no_information";
    auto hints = [&] { return Call("?action=unknown").body; };
    // No library and no collection: no backup hint; the file is made.
    EXPECT_EQ(hints(), "{'login_state':'login','backup_information':'" + none + "',recovery_information:'" + none +
                           "'}");
    EXPECT_TRUE(CloudMessageDao::GetInstance()->ConfigExists());
    Install("A", "01");
    EXPECT_EQ(hints(), "{'login_state':'login','backup_information':'back \\'up\\' \\\\ now',recovery_information:'" +
                           none + "'}");
    // Exactly ten days after a backup no hint, eleven days after it one.
    EXPECT_EQ(Call("?action=modify&information=backup").body, "");
    const std::string noBackupHint = "'backup_information':'no_information'";
    ClockMillis() += 10LL * 24 * 3600 * 1000;
    EXPECT_NE(hints().find(noBackupHint), std::string::npos);
    ClockMillis() += 24LL * 3600 * 1000;
    EXPECT_EQ(hints().find(noBackupHint), std::string::npos);
    // The first backup switched the recovery hint off; it is due again
    // when wanted, not recovered, and the cloud holds backups.
    EXPECT_EQ(CloudMessageDao::GetInstance()->GetInfoValue("rec_flag"), "0");
    EXPECT_EQ(Call("?action=modify_config&value=1").body, "");
    EXPECT_NE(hints().find("recovery_information:'no_information'"), std::string::npos);
    CloudMessageDao::GetInstance()->SetInfoValue("backup_times", "1");
    EXPECT_NE(hints().find("recovery_information:'restore \\u003C/script\\u003E'"), std::string::npos) << hints();
    EXPECT_EQ(Call("?action=modify_config&value=0").body, "");
    EXPECT_NE(hints().find("recovery_information:'no_information'"), std::string::npos);
    EXPECT_EQ(Call("?action=modify_config&value=1").body, "");
    EXPECT_NE(hints().find("restore"), std::string::npos);
    EXPECT_EQ(Call("?action=modify&information=later").body, "");
    EXPECT_NE(hints().find("recovery_information:'no_information'"), std::string::npos);
    EXPECT_FALSE(CloudMessageServlet::IsRecoveryHintOn());
}

TEST_F(CloudServletTest, RestoreStateOfTheCloudPage) {
    EXPECT_EQ(Call("?action=single_page_rec_status").body, "{\"status\":\"504\"}");
    RestoreLibsConfig::GetInstance()->EnsureFile();
    RestoreLibsConfig::GetInstance()->SetValue("rec", "1");
    RestoreLibsConfig::GetInstance()->SetValue("restart", "1");
    EXPECT_EQ(Call("?action=single_page_rec_status").body, "{\"status\":\"100\"}");
}

}  // namespace
