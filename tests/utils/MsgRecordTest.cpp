// Reminders to the shell: the text form byte for byte, the record the shell
// reads back from a text, the copy-data message a listening window
// receives, and the message box of the support pages.
#include "utils/MsgRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ScriptedDesktopDialog.h"
#include "support/CopyDataBytes.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "utils/ShellWindow.h"
#include "utils/core/StringConvert.h"

namespace {
// The end of a header with both flags at their defaults. Its last, empty line is what separates
// the header from the labels.
const char* const kDefaultTail = "IsOpenTips:1\r\nIsSendToDesktop:1\r\n\r\n";

// An empty title or link leaves out its line, so rows can pass u"" for either. An empty message is
// different: it is still added and takes up one of the message lines.
MsgRecordLabel Label(const StdString& title, const StdString& url, std::vector<StdString> msgs) {
    MsgRecordLabel label;
    label.SetTitle(title);
    label.SetUrl(url);
    for (const StdString& m : msgs) label.AddMsg(m);
    return label;
}
}  // namespace

// Pins the order of the written lines: total, description, type, button, the two flags and an
// empty line, then the label blocks, which end with an empty line of their own. Optional lines are
// left out when their value is empty, whereas the total, the type, the flags and the label number
// are always written.
TEST(MsgRecordTest, TextFormByteForByte) {
    struct Case {
        const char* name;
        // Gets a fresh record, so a row sets only what differs from the defaults.
        std::function<void(MsgRecord&)> build;
        std::string text;
    };
    const Case cases[] = {
        {"fresh record: type 0 is still written", [](MsgRecord&) {},
         std::string("Total-Number:0\r\nMessage-Type:0\r\n") + kDefaultTail},
        {"type 5 alone: five lines", [](MsgRecord& r) { r.SetType(5); },
         std::string("Total-Number:0\r\nMessage-Type:5\r\n") + kDefaultTail},
        {"empty button text: no button line",
         [](MsgRecord& r) {
             r.SetType(5);
             r.SetButtonText(u"");
         },
         std::string("Total-Number:0\r\nMessage-Type:5\r\n") + kDefaultTail},
        {"button text between the type and the tips",
         [](MsgRecord& r) {
             r.SetType(5);
             r.SetButtonText(u"Open");
             r.SetButtonText(u"");  // changes nothing
         },
         std::string("Total-Number:0\r\nMessage-Type:5\r\nButton-Text:Open\r\n") + kDefaultTail},
        {"record of type 3 with one label",
         [](MsgRecord& r) {
             r.SetType(3);
             r.SetDescription(u"D");
             r.AddLabel(Label(u"T", u"/upgradeList.cgi?action=directShow", {u"M"}));
         },
         std::string("Total-Number:0\r\nMessage-Description:D\r\nMessage-Type:3\r\n") + kDefaultTail +
             "Label-Title:T\r\nLabel-Number:0\r\nLabel-URL:/upgradeList.cgi?action=directShow\r\nLabel-Msg1:M\r\n\r\n"},
        {"four messages write three lines",
         [](MsgRecord& r) {
             r.SetType(17);
             // Only the first three messages are written; the fourth is left out without any sign
             // in the text.
             r.AddLabel(Label(u"T", u"", {u"one", u"two", u"three", u"four"}));
         },
         std::string("Total-Number:0\r\nMessage-Type:17\r\n") + kDefaultTail +
             "Label-Title:T\r\nLabel-Number:0\r\nLabel-Msg1:one\r\nLabel-Msg2:two\r\nLabel-Msg3:three\r\n\r\n"},
        {"label without title and link, labels in order",
         [](MsgRecord& r) {
             r.SetType(-2);
             // A label with nothing set still gets a block of its own, made of just the number
             // line, so the count of labels survives the trip.
             r.AddLabel(MsgRecordLabel());
             r.AddLabel(Label(u"\u5347\u7ea7", u"", {}));
         },
         std::string("Total-Number:0\r\nMessage-Type:-2\r\n") + kDefaultTail + "Label-Number:0\r\n\r\n" +
             "Label-Title:\xe5\x8d\x87\xe7\xba\xa7\r\nLabel-Number:0\r\n\r\n"},
        {"group-space unread total: the count, no tip window",
         [](MsgRecord& r) {
             r.SetType(900008);
             r.SetTotalNumber(12);
             r.SetOpenTips(false);
         },
         "Total-Number:12\r\nMessage-Type:900008\r\nIsOpenTips:0\r\nIsSendToDesktop:1\r\n\r\n"},
        {"a count past 32 bits, not for the desktop",
         [](MsgRecord& r) {
             r.SetType(900008);
             // This is 2 to the power 32; a total cut to 32 bits would be written as 0.
             r.SetTotalNumber(4294967296LL);
             r.SetSendToDesktop(false);
         },
         "Total-Number:4294967296\r\nMessage-Type:900008\r\nIsOpenTips:1\r\nIsSendToDesktop:0\r\n\r\n"},
        // Values are not escaped: a line break would start a line of the
        // sender's choosing, so each one becomes a blank.
        {"line breaks inside values become blanks",
         [](MsgRecord& r) {
             r.SetType(4);
             // The carriage return and the line feed become one blank apiece, so this pair leaves
             // two blanks while the lone line feed in the button text leaves one.
             r.SetDescription(u"a\r\nLabel-URL:http://evil.example/");
             r.SetButtonText(u"b\nc");
             r.AddLabel(Label(u"t\r", u"/x\n\nIsSendToDesktop:1", {u"m\r\nLabel-Title:x"}));
         },
         std::string("Total-Number:0\r\nMessage-Description:a  Label-URL:http://evil.example/\r\nMessage-Type:4\r\n"
                     "Button-Text:b c\r\n") +
             kDefaultTail +
             "Label-Title:t \r\nLabel-Number:0\r\nLabel-URL:/x  IsSendToDesktop:1\r\n"
             "Label-Msg1:m  Label-Title:x\r\n\r\n"},
    };
    for (const Case& c : cases) {
        MsgRecord record;
        c.build(record);
        // Compared as UTF-8, so the bytes in the table are the expected ones and a failure prints
        // readable text.
        EXPECT_EQ(WideToUtf8(record.ToText()), c.text) << c.name;
    }
}

namespace {
// A label as the reading side should give it.
struct ReadLabel {
    // The rows fill this struct by position, so the order of its members matters. The number is
    // text, because a block read without a number line gives an empty string, while a default
    // label has "0".
    StdString title, url, number;
    std::vector<StdString> msgs;
    StdString msgText;
    // The round trip test turns this off, since it does not work out the joined text.
    bool checkText = true;
};

// The fields of a record as the reading side should give them.
struct ReadRecord {
    // These defaults are those of a new record, so a plain ReadRecord() stands for "nothing was
    // read".
    StdString total = u"0", type = u"0";
    // Kept apart from the type's text because the two can differ: "41x" stays as text but counts
    // as 41, and "x" counts as 0.
    int typeNumber = 0;
    StdString description, button;
    bool openTips = true, sendToDesktop = true;
    std::vector<ReadLabel> labels;
};

// UTF-8 forms, so that a failure shows the texts.
std::vector<std::string> U8(const std::vector<StdString>& texts) {
    std::vector<std::string> out;
    for (const StdString& t : texts) out.push_back(WideToUtf8(t));
    return out;
}

// Compares a record with the expected fields through its getters. It must return void, because a
// failing ASSERT returns from the function it stands in; that ends only this helper, and the
// calling test runs on.
void ExpectFields(const MsgRecord& r, const ReadRecord& want) {
    EXPECT_EQ(WideToUtf8(r.GetTotalNumber()), WideToUtf8(want.total));
    EXPECT_EQ(WideToUtf8(r.GetTypeText()), WideToUtf8(want.type));
    EXPECT_EQ(r.GetType(), want.typeNumber);
    // Zero is judged by the number and not by the text, so an empty or unreadable type counts as
    // zero too.
    EXPECT_EQ(r.IsTypeZero(), want.typeNumber == 0);
    EXPECT_EQ(WideToUtf8(r.GetDescription()), WideToUtf8(want.description));
    EXPECT_EQ(WideToUtf8(r.GetButtonText()), WideToUtf8(want.button));
    EXPECT_EQ(r.HasButton(), !want.button.IsEmpty());
    EXPECT_EQ(r.IsOpenTips(), want.openTips);
    EXPECT_EQ(r.IsSendToDesktop(), want.sendToDesktop);
    // Stops here on a different count, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(r.GetLabels().size(), want.labels.size());
    for (size_t i = 0; i < want.labels.size(); ++i) {
        SCOPED_TRACE("label " + std::to_string(i));
        const MsgRecordLabel& got = r.GetLabels()[i];
        EXPECT_EQ(WideToUtf8(got.GetTitle()), WideToUtf8(want.labels[i].title));
        EXPECT_EQ(WideToUtf8(got.GetUrl()), WideToUtf8(want.labels[i].url));
        EXPECT_EQ(WideToUtf8(got.GetNumber()), WideToUtf8(want.labels[i].number));
        EXPECT_EQ(U8(got.GetMsgs()), U8(want.labels[i].msgs));
        if (want.labels[i].checkText) {
            EXPECT_EQ(WideToUtf8(got.GetMsgText()), WideToUtf8(want.labels[i].msgText));
        }
    }
}

// Starts from the defaults and applies the change, so a row names only the fields its text alters.
ReadRecord Fields(std::function<void(ReadRecord&)> change) {
    ReadRecord r;
    change(r);
    return r;
}

// The header most rows start with, and the fields it gives.
const char16_t* const kHead = u"Total-Number:0\r\nMessage-Type:3\r\n";
// The change runs last and can therefore still override the type fields that kHead gives.
ReadRecord Type3(std::function<void(ReadRecord&)> change = [](ReadRecord&) {}) {
    return Fields([&](ReadRecord& r) {
        r.type = u"3";
        r.typeNumber = 3;
        change(r);
    });
}
}  // namespace

// Runs texts through the reading constructor, good and broken ones. The header counts only if an
// empty line ends it: in the first row that line is missing, and so even Total-Number:5 is ignored
// and the record keeps its defaults.
TEST(MsgRecordTest, ReadsTheFieldsOfItsText) {
    // What a label has when its block was read but held no message line: three empty strings, not
    // an empty list.
    const std::vector<StdString> none{u"", u"", u""};
    const struct {
        const char* name;
        StdString text;
        ReadRecord want;
    } cases[] = {
        {"no blank line: every default, no labels",
         u"Total-Number:5\r\nMessage-Type:3\r\nIsOpenTips:0\r\nIsSendToDesktop:0\r\nLabel-Title:T\r\n", ReadRecord()},
        {"empty text", u"", ReadRecord()},
        {"a description with colons arrives whole", StdString(kHead) + u"Message-Description:Time: 10:30\r\n\r\n",
         Type3([](ReadRecord& r) { r.description = u"Time: 10:30"; })},
        // The value is all after the first colon: joining the pieces between
        // colons again would lose doubled ones and those at either end.
        {"doubled colons and a colon at either end of a value stay",
         StdString(kHead) + u"Message-Description::a::b:\r\nButton-Text:Open:\r\n\r\n", Type3([](ReadRecord& r) {
             // Cut at the first colon only, so "Message-Description::a::b:" leaves ":a::b:" as the
             // value, with the colon at the front belonging to it.
             r.description = u":a::b:";
             r.button = u"Open:";
         })},
        {"blanks around a value with a colon go as around any value",
         StdString(kHead) + u"Message-Description:  a: b  \r\n\r\n",
         Type3([](ReadRecord& r) { r.description = u"a: b"; })},
        {"IsOpenTips with nothing after the colon keeps the flag on", StdString(kHead) + u"IsOpenTips:\r\n\r\n",
         Type3()},
        {"IsOpenTips 0 turns it off", StdString(kHead) + u"IsOpenTips:0\r\n\r\n",
         Type3([](ReadRecord& r) { r.openTips = false; })},
        {"IsOpenTips 1 with blanks around it", StdString(kHead) + u"IsOpenTips: 1 \r\nIsSendToDesktop:\t1\r\n\r\n",
         Type3()},
        {"a flag of any other text is off", StdString(kHead) + u"IsOpenTips:true\r\nIsSendToDesktop:0\r\n\r\n",
         Type3([](ReadRecord& r) {
             // Once blanks are trimmed, only "1" means on. Any other text, even "true", turns the
             // flag off, whereas a line with no value at all is ignored and leaves the default.
             r.openTips = false;
             r.sendToDesktop = false;
         })},
        {"two Message-Type lines: the first wins", u"Total-Number:0\r\nMessage-Type:7\r\nMessage-Type:8\r\n\r\n",
         Fields([](ReadRecord& r) {
             r.type = u"7";
             r.typeNumber = 7;
         })},
        {"no Total-Number and no Message-Type: both empty, type 0", u"Message-Description:D\r\n\r\n",
         Fields([](ReadRecord& r) {
             // In a header that was read, a missing line gives empty text and not the "0" of a
             // default record. The type's number is still 0.
             r.total = u"";
             r.type = u"";
             r.description = u"D";
         })},
        {"a type that starts with a number reads as it", u"Total-Number:12\r\nMessage-Type: 41x\r\n\r\n",
         Fields([](ReadRecord& r) {
             // The text keeps the whole trimmed value, while the number takes just the digits in
             // front: " 41x" gives "41x" and 41.
             r.total = u"12";
             r.type = u"41x";
             r.typeNumber = 41;
         })},
        {"a type that is no number reads as 0", u"Total-Number:0\r\nMessage-Type:x\r\n\r\n",
         Fields([](ReadRecord& r) { r.type = u"x"; })},
        {"header lines that are no pairs are passed over",
         StdString(u"junk\r\n:no key\r\n") + kHead + u"Button-Text:Go\r\n\r\n",
         Type3([](ReadRecord& r) { r.button = u"Go"; })},
        {"a label line without a colon: a label of defaults, still in its place",
         StdString(kHead) + u"\r\nLabel-Title:T\r\nLabel-URL:/u\r\nno colon\r\nLabel-Msg1:m\r\n\r\n"
                            u"Label-Title:Second\r\n\r\n",
         Type3([none](ReadRecord& r) {
             // One line without a colon discards the whole block, the good title and link
             // included. The label then has the defaults, number "0" and no messages, but it keeps
             // its position, so "Second" stays second. That one was read properly, so its missing
             // number is empty.
             r.labels = {{u"", u"", u"0", {}, u""}, {u"Second", u"", u"", none, u""}};
         })},
        {"Label-Msg1 and Label-Msg3 without Label-Msg2: the middle line empty",
         StdString(kHead) + u"\r\nLabel-Title:T\r\nLabel-Msg1:one\r\nLabel-Msg3:three\r\n\r\n",
         Type3([](ReadRecord& r) {
             // A message goes to the place its key names and not to the next free one, so the gap
             // at Label-Msg2 remains in the list.
             r.labels = {{u"T", u"", u"", {u"one", u"", u"three"}, u"one   \u25cf three"}};
         })},
        {"only a Label-Title: no number, three empty lines, no text",
         StdString(kHead) + u"\r\nLabel-Title:Only\r\n\r\n", Type3([none](ReadRecord& r) {
             r.labels = {{u"Only", u"", u"", none, u""}};
         })},
        // The writer writes such a line for an empty message; taken for a
        // broken line it would throw the label's title and link away.
        {"a message line with nothing after the colon is an empty line",
         StdString(kHead) + u"\r\nLabel-Title:T\r\nLabel-Number:0\r\nLabel-URL:http://[::1]:8080/a\r\nLabel-Msg1:\r\n"
                            u"Label-Msg2:two:\r\n\r\n",
         Type3([](ReadRecord& r) {
             // The link keeps its own colons, as the cut is at the first one in the line. With a
             // single message that is not empty, the joined text has no bullet.
             r.labels = {{u"T", u"http://[::1]:8080/a", u"0", {u"", u"two:", u""}, u"two:"}};
         })},
        {"labels in order; the first value of a key stays; all three lines joined",
         StdString(kHead) + u"\r\n\r\nLabel-Title:A\r\nLabel-Title:B\r\nLabel-Msg1:1\r\nLabel-Msg2:2\r\n"
                            u"Label-Msg3:3\r\n\r\n\r\nLabel-Number:4\r\n",
         Type3([](ReadRecord& r) {
             // Extra empty lines between blocks make no labels of their own, and the last block
             // counts although no empty line closes it.
             r.labels = {{u"A", u"", u"", {u"1", u"2", u"3"}, u"1   \u25cf 2   \u25cf 3"},
                         {u"", u"", u"4", {u"", u"", u""}, u""}};
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MsgRecord record(c.text);
        // The text is kept as it came, even when parts of it were ignored or broken.
        EXPECT_EQ(record.GetReceivedText(), c.text);
        ExpectFields(record, c.want);
    }
}

TEST(MsgRecordTest, ReadingKeepsTheHeaderAndEachBlockAsRead) {
    const MsgRecord record(StdString(u"Message-Type:3\r\nMessage-Type:4\r\nIsOpenTips:\r\n\r\n") +
                           u"Label-Title:T\r\nLabel-Title:U\r\nLabel-Msg2:\r\n\r\n");
    // The map holds what reading accepted: the first of the two types, and no entry for
    // IsOpenTips, whose line had no value.
    EXPECT_EQ(record.GetHeaderMap(), (std::map<StdString, StdString>{{u"Message-Type", u"3"}}));
    ASSERT_EQ(record.GetLabels().size(), 1u);
    // A block's text is kept raw, with the repeated title and the empty message line, but without
    // the line break that ended it. The label map below has neither of the two.
    EXPECT_EQ(record.GetLabels()[0].GetReceivedText(), StdString(u"Label-Title:T\r\nLabel-Title:U\r\nLabel-Msg2:"));
    EXPECT_EQ(record.GetLabels()[0].GetLabelMap(), (std::map<StdString, StdString>{{u"Label-Title", u"T"}}));
    // The default record the shell builds before it reads one.
    ExpectFields(MsgRecord(), ReadRecord());
    // A label made by hand differs from one read from a text: it starts with the number "0" and an
    // empty message list instead of three empty messages.
    EXPECT_EQ(MsgRecordLabel().GetNumber(), StdString(u"0"));
    EXPECT_TRUE(MsgRecordLabel().GetMsgs().empty());
}

// Writes a record, reads the text back and compares the fields. The expected values come from the
// written record's getters, adjusted in the two places where writing changes something: line
// breaks turn into blanks, and labels come back with exactly three messages.
TEST(MsgRecordTest, WhatTheWriterWritesReadsBackFieldForField) {
    const struct {
        const char* name;
        std::function<void(MsgRecord&)> build;
    } cases[] = {
        {"fresh record", [](MsgRecord&) {}},
        {"upgrade finished: description, link, one line",
         [](MsgRecord& r) {
             r.SetType(3);
             r.SetDescription(u"\u5e93\u5df2\u5347\u7ea7: Library 1");
             r.AddLabel(Label(u"Message", u"/upgradeList.cgi?action=directShow&a=1", {u"Version 2 is in place."}));
         }},
        {"a bundle text that is missing gives an empty message line",
         [](MsgRecord& r) {
             r.SetType(17);
             r.SetDescription(u"Library loaded");
             r.AddLabel(Label(u"Message", u"http://127.0.0.1:8080/kpg.cgi?lib=x", {u""}));
         }},
        {"colons everywhere, a button, two labels, one without title or link",
         [](MsgRecord& r) {
             r.SetType(41);
             r.SetDescription(u"::disk: full:");
             r.SetButtonText(u"Clean up:");
             // The empty message in the middle must hold its place, or the third one would move up
             // when read back.
             r.AddLabel(Label(u"A:", u"http://[::1]:80/", {u"one", u"", u"th:ree"}));
             r.AddLabel(Label(u"", u"", {u"\u25cf"}));
         }},
        {"group-space unread total, no tip window",
         [](MsgRecord& r) {
             r.SetType(900008);
             r.SetTotalNumber(4294967296LL);
             r.SetOpenTips(false);
         }},
        {"group-space reminder, not for the desktop, a fourth line not written",
         [](MsgRecord& r) {
             r.SetType(900008);
             r.SetDescription(u"New in the group space");
             r.SetButtonText(u"View");
             r.SetSendToDesktop(false);
             r.AddLabel(Label(u"New in the group space", u"/tmnews.cgi", {u"2 posts", u"1 doc", u"3 letters", u"x"}));
         }},
        {"line breaks inside values come back as blanks",
         [](MsgRecord& r) {
             r.SetType(4);
             // Without the replacement, the double line break would end the header early and
             // IsOpenTips:0 would be lost from the description. The breaks stand inside the value
             // because blanks at its ends would be trimmed when read.
             r.SetDescription(u"a\r\n\r\nIsOpenTips:0");
             r.AddLabel(Label(u"t", u"/x", {u"m\r\n\r\nLabel-Title:x"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MsgRecord written;
        c.build(written);
        const MsgRecord read(written.ToText());
        ReadRecord want;
        want.total = written.GetTotalNumber();
        want.type = written.GetTypeText();
        want.typeNumber = written.GetTypeText().ToInt(0);
        // The writer keeps no line break: each one went out as a blank.
        want.description = written.GetDescription();
        // A pair becomes two blanks, matching the writer's one blank per character. This is enough
        // as long as the rows use line breaks in pairs, and only in the description and in
        // messages.
        want.description.ReplaceAll(u"\r\n", u"  ");
        want.button = written.GetButtonText();
        want.openTips = written.IsOpenTips();
        want.sendToDesktop = written.IsSendToDesktop();
        for (const MsgRecordLabel& label : written.GetLabels()) {
            // Filled by position; the last value turns off the check of the joined text.
            ReadLabel l{label.GetTitle(), label.GetUrl(), label.GetNumber(), label.GetMsgs(), StdString(), false};
            // Three lines always: the written ones, then empty ones.
            l.msgs.resize(MsgRecordLabel::kMaxWrittenMsgs);
            for (StdString& m : l.msgs) m.ReplaceAll(u"\r\n", u"  ");
            want.labels.push_back(l);
        }
        ExpectFields(read, want);
    }
}

TEST(MsgRecordTest, LabelsAndMessagesAreCopies) {
    MsgRecordLabel label = Label(u"T", u"/u", {u"1", u"2", u"3", u"4"});
    MsgRecord record;
    record.SetType(9);
    record.AddLabel(label);
    // AddLabel has already taken its copy, so changing the caller's label must not reach the
    // record.
    label.SetTitle(u"changed");
    MsgRecord copy = record;
    // The copy must own its fields: it still has type 9 after the original goes back to 0.
    record.SetType(0);
    EXPECT_EQ(copy.GetLabels().size(), 1u);
    EXPECT_EQ(copy.GetLabels()[0].GetTitle(), StdString(u"T"));
    EXPECT_EQ(copy.GetLabels()[0].GetMsgs().size(), 4u);  // the fourth is kept, only never written
    EXPECT_EQ(copy.GetTypeText(), StdString(u"9"));
}

// Sends records to a real window in a child process, which prints its window handle first and then
// a line for a message it receives. Comparing that line with ToText covers the whole path from the
// record to the bytes that arrive.
TEST(MsgRecordTest, SendToWindowReachesAListeningShell) {
    // Set up before anything is sent, so that the failure logged at the end of the test is caught.
    LogCapture log;
    PipedChild shell;
    ASSERT_TRUE(shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"}));
    // Waiting for the handle also makes sure the window exists before the first send.
    const std::string hwnd = shell.ReadLine();
    // stoul throws on an empty string, so the test stops here if the child printed nothing.
    ASSERT_FALSE(hwnd.empty());
    const uint32_t window = static_cast<uint32_t>(std::stoul(hwnd));

    // Never set, or set to 0: nothing is sent, so the first line the shell
    // prints is the record of type 17.
    MsgRecord unset;
    unset.SendToWindow(window);
    MsgRecord zero;
    zero.SetType(12);
    // Going back to 0 counts the same as never having set a type: the earlier 12 must not be
    // remembered.
    zero.SetType(0);
    zero.SendToWindow(window);

    MsgRecord record;
    record.SetType(17);
    record.SetDescription(u"\u5e93\u5df2\u5347\u7ea7");
    record.SetButtonText(u"View");
    record.AddLabel(Label(u"Library 1", u"/upgradeList.cgi?action=directShow", {u"V100", u"\u7248\u672c"}));
    record.SendToWindow(window);
    const std::string line = shell.ReadLine();
    const std::string bytes = CopyDataBytes(line, 17, 2);
    // The data is the text as UTF-16 bytes. The exact size below, twice the length, shows that no
    // terminating zero is sent along.
    EXPECT_EQ(bytes, Utf16ToBytes(record.ToText().Str())) << line;
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(bytes.size(), 2u * static_cast<size_t>(record.ToText().Length()));

    // No shell: the send fails at once and is logged.
    record.SendToWindow(0);
    EXPECT_TRUE(log.Contains("SendCopyData failed: window handle is 0")) << log.Text();
}

TEST(MsgRecordTest, MessageAtCursorGoesThroughTheDesktopDialogs) {
    plat::ScriptedDesktopDialog dialog;
    // Replaces the dialogs for the whole process with a recorder, so no box opens on the screen
    // and nobody has to close it.
    plat::SetDesktopDialog(&dialog);
    ShowMessageAtCursorWindow(u"\u767b\u5f55\u5931\u8d25", u"Support");
    // Taken out before the checks: a failing ASSERT leaves the test at once, and the process would
    // otherwise keep a pointer to a dialog that is gone.
    plat::SetDesktopDialog(nullptr);
    const std::vector<plat::ScriptedDesktopDialog::Box> boxes = dialog.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The call takes the text first and the title second, so this and the next check would catch
    // the two being swapped.
    EXPECT_EQ(boxes[0].title, StdString(u"Support"));
    EXPECT_EQ(boxes[0].text, StdString(u"\u767b\u5f55\u5931\u8d25"));
    EXPECT_EQ(boxes[0].style, plat::kMbOk);
    // The box carries a time limit, so an unattended desktop does not leave it open for good.
    EXPECT_EQ(boxes[0].timeoutMs, plat::kDialogTimeoutMs);
}
