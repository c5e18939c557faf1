// The requests and messages the store sends when plug-ins change: the
// request to KeldoHS, the desktop window of either desktop, and the main
// dialog's message.
#include "support/ReplyDouble.h"
#include "vell/PluginStoreFixture.h"

namespace plugin_notify_test {

using namespace plugintest;

class PluginNotifyTest : public PluginStoreTest {};

TEST_F(PluginNotifyTest, TheServersRequestCarriesItsValuesPercentEncoded) {
    ReplyDouble server;
    ASSERT_TRUE(server.IsListening());
    global->SetHSPort(server.Port());
    auto store = MakeStore();
    struct Row {
        std::string name;
        int action;
        std::string online, type;
        const char* request;  // null: nothing is sent
    } rows[] = {
        {"teamroom", 0, "on", "cfg",
         "GET /pluginManager.cgi?action=load&pluginname=teamroom&online=on&type=cfg HTTP/1.0"},
        {"my tool", 1, "", "", "GET /pluginManager.cgi?action=unload&pluginname=my%20tool&online=&type= HTTP/1.0"},
        {"a-b.c_d~e", 0, "x&y=z", "\xC3\xA9",
         "GET /pluginManager.cgi?action=load&pluginname=a-b.c_d~e"
         "&online=x%26y%3Dz&type=%C3%A9 HTTP/1.0"},
        {"", 0, "", "", nullptr},
        {"name", 2, "", "", nullptr},
    };
    // Counts the requests expected so far. The list the server double returns is cumulative, so a
    // request sent for the empty name or for action 2 would make it longer than this count.
    size_t sent = 0;
    for (const Row& row : rows) {
        // A reply is queued only where a request is expected; the refused rows must return false
        // without using one.
        if (row.request) server.Push(ReplyDouble::Ok("OK"));
        const bool answered = store->RefreshHSData(row.name, row.action, row.online, row.type);
        EXPECT_EQ(answered, row.request != nullptr) << row.name;
        if (row.request) ++sent;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), sent) << row.name;
        if (row.request) {
            EXPECT_EQ(requests.back(), std::string(row.request) + "\r\n\r\n") << row.name;
        }
    }
    // No reply with a body: not answered, and said so.
    server.Push("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_FALSE(store->RefreshHSData("teamroom", 0, "", ""));
    EXPECT_TRUE(log.Contains("[CPluginStatusDao::RefreshHSData]: Send request to HS is failed"));
}

TEST_F(PluginNotifyTest, TheDesktopIsTheSmallOneOrElseTheLargeOne) {
    auto store = MakeStore();
    EXPECT_EQ(store->FindDesktopWindow(), 0u);
    PluginInfo info = Plugin("com.a");
    store->NotifyDesktopItem(info, 0, "");  // no desktop: nothing happens
    {
        // Both the class and the title have to match: the window below has the other desktop's
        // class but a different title, and the lookup passes it over and returns this one.
        RecordingWindow large(u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME", u"Keldo Vell Desktop");
        RecordingWindow other(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"another title");
        EXPECT_EQ(store->FindDesktopWindow(), large.Handle());
        store->NotifyDesktopItem(info, 2, "");
        store->NotifyDesktopLibraryPlugin("tool", 1, "3");
        store->PostDesktopRedrawNew();
        ASSERT_TRUE(large.WaitFor("post 2037"));
        // The number after 13003 is the action passed in, 2 and then 1. The library record starts
        // with 0 and goes on with the third and first arguments, 3 and tool, while the item record
        // starts with 1.
        EXPECT_EQ(large.Got(), (std::vector<std::string>{"copydata 13003 2 1:2:1:com.a:1.0",
                                                         "copydata 13003 1 0:3:tool", "post 2037 0"}));
        EXPECT_TRUE(other.Got().empty());
        // This one carries the expected title too. The large desktop is still open, so the next
        // check shows that the small one wins when both are found.
        RecordingWindow small(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop");
        EXPECT_EQ(store->FindDesktopWindow(), small.Handle());
    }
}

}  // namespace plugin_notify_test
