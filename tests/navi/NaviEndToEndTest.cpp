// The navigation routes through the real KeldoHS: the answers that need no
// installed library, with the bundle texts of the installation.
#include "server/ServerFixture.h"

namespace {

using namespace server_test;

const char kEndToEndDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

TEST(NaviEndToEnd, RoutesHeadersAndBundleTexts) {
    ServerFixture f;
    const int port = f.StartServing();
    ASSERT_GT(port, 0);

    // Without libId the answer is an XML error whose text comes from the bundle. Get returns
    // headers and body together, so the headers are searched in the whole reply.
    const std::string noLibrary = Get(port, "/navi.cgi?libVersion=V");
    EXPECT_NE(noLibrary.find("Content-Type: text/xml;charset=UTF-8"), std::string::npos) << noLibrary;
    for (const char* header : {"Cache-Control: private, max-age=3", "X-Content-Type-Options: nosniff",
                               "Content-Security-Policy: sandbox"})
        EXPECT_NE(noLibrary.find(header), std::string::npos) << header;
    EXPECT_EQ(BodyOf(noLibrary), "<error><![CDATA[\nNo library was given for the navigation.]]></error>\n");

    // "%25" decodes to a percent sign, so the topic id arrives as "%u4E2D". A chain for a library
    // that is not installed is an empty list, not an error.
    EXPECT_EQ(BodyOf(Get(port, "/navi.cgi?libId=L&libVersion=V&topicId=%25u4E2D&parent=true")),
              std::string(kEndToEndDecl) + "<items></items>");
    EXPECT_EQ(BodyOf(Get(port, "/getTopicNum.cgi?libId=L&libVersion=V&topicId=t2")), "");
    EXPECT_EQ(BodyOf(Get(port, "/pdfNavi.cgi?libVersion=V")),
              std::string(kEndToEndDecl) + "\n<error><![CDATA[\nThe PDF navigation could not be read.\n]]></error>\n");
    // Only the log tells that L V is missing, as the answers above carry no error text.
    EXPECT_TRUE(f.LogHas("Library does not exist. libId=[L],libVersion=[V] ."));
}

}  // namespace
