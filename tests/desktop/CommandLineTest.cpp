// The desktop's command line as the shell writes it, found in the text the
// arguments join to.
#include "KeldoMiniDesktop/src/utils/DesktopCommandLine.h"

#include <gtest/gtest.h>


namespace {
// Feeds whole command line texts to DesktopCommandLine::Parse together with this token and
// compares the fields of the result, then does the same for a line that Join puts together from
// separate arguments. The token divides the text: the number ahead of it becomes parentWnd, and
// what follows is cut at carriage returns into host, port, the convert word and the user name.
// Both tests share the token and nothing else.
const char16_t* const kToken = u"KELDO_VELL_START_TOKEN";
}  // namespace

TEST(DesktopCommandLine, FieldsAreFoundInTheJoinedText) {
    const struct {
        const char* what;
        std::u16string text;
        bool valid;
        // Taken from the leading digits of the word before the token: 123abc gives 123. With no
        // word there it is 0, and the line still counts as valid.
        uint32_t parent;
        std::u16string host;
        // An empty port field gives 0 and ends the reading: that row stays valid, yet its convert
        // word and user name are not taken.
        int port;
        // Set only when the whole field is the word, in capitals or small letters. "converted"
        // leaves it false, but the user name behind it is still read.
        bool convert;
        std::u16string user;
    } rows[] = {
        {"the shell's line", u"/r/plugins/desktop/KeldoMiniDesktop 4242 KELDO_VELL_START_TOKEN localhost \r 8080",
         true, 4242, u"localhost", 8080, false, u""},
        {"no token", u"/r/KeldoMiniDesktop 4242 OTHER_TOKEN localhost \r 8080", false, 0, u"", 0, false, u""},
        {"the token in other letters", u"/r/KeldoMiniDesktop 1 keldo_vell_start_token localhost \r 8080", false, 0, u"",
         0, false, u""},
        {"no carriage return after the host", u"/r/KeldoMiniDesktop 4242 KELDO_VELL_START_TOKEN localhost 8080", false,
         4242, u"", 0, false, u""},
        {"host and port only", u"p 7 KELDO_VELL_START_TOKEN 127.0.0.1\r9000", true, 7, u"127.0.0.1", 9000, false, u""},
        {"CONVERT with a user", u"p 7 KELDO_VELL_START_TOKEN h \r 80\rCONVERT\r\x738b\x5c0f\x660e", true, 7, u"h", 80,
         true, u"\x738b\x5c0f\x660e"},
        {"convert without a user", u"p 7 KELDO_VELL_START_TOKEN h \r 80\rconvert\r", true, 7, u"h", 80, true, u""},
        {"another word in the convert field", u"p 7 KELDO_VELL_START_TOKEN h \r 80\rconverted\ru", true, 7, u"h", 80,
         false, u"u"},
        {"an empty port field", u"p 7 KELDO_VELL_START_TOKEN h \r\rconvert\ruser", true, 7, u"h", 0, false, u""},
        {"blanks around host and port", u"p 7 KELDO_VELL_START_TOKEN   my.host   \r   8081   \rconvert\r  u  ", true, 7,
         u"my.host", 8081, true, u"u"},
        {"a handle of digits and letters", u"p 123abc KELDO_VELL_START_TOKEN h \r 1", true, 123, u"h", 1, false, u""},
        {"no handle before the token", u"KELDO_VELL_START_TOKEN h \r 1", true, 0, u"h", 1, false, u""},
        {"a program path with blanks", u"/my folder/KeldoMiniDesktop 55 KELDO_VELL_START_TOKEN h \r 1", true, 55, u"h", 1,
         false, u""},
        {"the token at the very end", u"p 7 KELDO_VELL_START_TOKEN", false, 7, u"", 0, false, u""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The fields are compared for invalid lines too, because parsing can stop halfway: without
        // the carriage return after the host, parentWnd is already 4242 while host is still empty.
        const DesktopCommandLine line = DesktopCommandLine::Parse(StdString(r.text), kToken);
        EXPECT_EQ(line.valid, r.valid);
        EXPECT_EQ(line.parentWnd, r.parent);
        EXPECT_EQ(line.host.Str(), r.host);
        EXPECT_EQ(line.port, r.port);
        EXPECT_EQ(line.convert, r.convert);
        EXPECT_EQ(line.userName.Str(), r.user);
    }
    // No installation token: nothing matches.
    EXPECT_FALSE(DesktopCommandLine::Parse(u"p 7 KELDO_VELL_START_TOKEN h \r 1", u"").valid);
}

TEST(DesktopCommandLine, TheShellsArgumentsJoinToItsText) {
    // The shell splits its line at blanks; the carriage returns stay inside.
    const std::vector<std::string> argv = {"/r/plugins/desktop/KeldoMiniDesktop", "4242", "KELDO_VELL_START_TOKEN",
                                           "localhost", "\r", "8080\rconvert\r\xE7\x8E\x8B"};
    // Join puts one blank between arguments and reads them as UTF-8, so the bytes E7 8E 8B become
    // the single character 738B. The lone carriage return ends up between two blanks, which Parse
    // strips from host and port.
    const StdString text = DesktopCommandLine::Join(argv);
    EXPECT_EQ(text.Str(),
              u"/r/plugins/desktop/KeldoMiniDesktop 4242 KELDO_VELL_START_TOKEN localhost \r 8080\rconvert\r\x738b");
    const DesktopCommandLine line = DesktopCommandLine::Parse(text, kToken);
    EXPECT_TRUE(line.valid);
    EXPECT_EQ(line.port, 8080);
    EXPECT_TRUE(line.convert);
    EXPECT_EQ(line.userName.Str(), u"\x738b");
}
