// Printing and saving through the real KeldoHS, with a scripted zenity
// and a recording xdg-open first in its PATH: the wait page and trylater,
// the status polled to its end, the count, the single position winning, a
// cancel, the save dialog's path, the save with its pictures and style
// sheets and its refusals, the save as a Word document, opening only the
// saved file, and cross-site refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "PrintTestSupport.h"
#include "server/ServerFixture.h"
#include "support/ScopedEnv.h"

namespace {

using server_test::BodyOf;
using server_test::Get;
using server_test::Request;

std::string Enc(const std::string& text) {
    // Escaped twice for the save servlets, then once for the address.
    return WideToUtf8(UrlEncode(Escape(Escape(SysToWide(text)))));
}

class PrintEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        KpgFixture kpg;
        ASSERT_EQ(print_test::BuildPrintPackage(kpg, f.Root() + "libraries/L.kpg", {"--index-dir", kpg.IndexDir()}), 0);
        // zenity answers the save chooser from a file and records every call;
        // xdg-open records what it opens.
        Script("zenity", "echo \"$@\" >> '" + bin / "zenity.log" + "'\n"
                         "case \"$*\" in *--file-selection*) cat '" + bin / "answer" + "';; esac\n");
        Script("xdg-open", "echo \"$@\" >> '" + bin / "open.log" + "'\n");
        path.reset(new ScopedEnv("PATH", (bin.Path() + ":" + getenv("PATH")).c_str()));
        display.reset(new ScopedEnv("DISPLAY", ":97"));
        port = f.StartServing();
        ASSERT_NE(port, 0) << f.Log();
        ASSERT_TRUE(f.WaitInitIndex()) << f.Log();
    }
    void Script(const std::string& name, const std::string& body) {
        WriteAll(bin / name, "#!/bin/sh\n" + body);
        chmod((bin / name).c_str(), 0755);
    }
    std::string Body(const std::string& target) { return BodyOf(Get(port, target)); }
    std::string Post(const std::string& target, const std::string& form) {
        return BodyOf(Request(port, "POST " + target + " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form));
    }
    bool WaitIdle() {
        return Eventually([&] { return Body("/getPrintTaskStatus.cgi") == "-1"; }, 60000);
    }
    static bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

    server_test::ServerFixture f;
    TempDir bin;
    TempDir out;
    std::unique_ptr<ScopedEnv> path, display;
    int port = 0;
};

TEST_F(PrintEndToEnd, PrintTask) {
    // A long list keeps the task busy for the second start.
    std::string list;
    for (int i = 0; i < 4000; ++i) list += "1%091%0A";
    EXPECT_TRUE(Has(Post("/sendPrintTask.cgi", "id=L&v=V&ptHibs=" + list), "<div id=\"loadtip\">"));
    EXPECT_TRUE(Has(Body("/sendPrintTask.cgi?id=L&v=V&hib=1"), "try again later")) << f.Log();
    EXPECT_EQ(Body("/getPrintTaskStatus.cgi?statusCancel=1"), "");
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(std::filesystem::exists(f.Root() + "doc_root/printtopics.html"));
    // hib and ptHibs: the single position wins.
    EXPECT_TRUE(Has(Body("/sendPrintTask.cgi?id=L&v=V&hib=3&ptHibs=1%091"), "<div id=\"loadtip\">"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Body("/getPrintTaskStatus.cgi?nodeCount=1"), "2");
    const std::string printed = Body("/printtopics.html?time=1");
    // One position is numbered from 1.
    EXPECT_TRUE(Has(printed, "<div id=\"section1.1\"><h1 class=\"t\">1.1 X</h1>")) << printed.substr(0, 3000);
    EXPECT_FALSE(Has(printed, "first page"));
    // Requests of another site are refused.
    for (const char* target : {"/sendPrintTask.cgi?id=L&v=V&hib=1", "/downloadPageStatus.cgi?statusCancel=1",
                               "/savePageGetPath.cgi?getSaveFilePath=1"})
        EXPECT_EQ(Get(port, target, "Origin: http://evil.example\r\n").rfind("HTTP/1.1 403", 0), 0u) << target;
}

TEST_F(PrintEndToEnd, SaveTask) {
    EXPECT_TRUE(Has(Body("/savePage.cgi?id=L&v=V&hib=1&savePath=x.doc"), "savePageProgessDiv"));
    ASSERT_TRUE(WaitIdle());
    const std::string local = "http://127.0.0.1:" + std::to_string(port) + "/printtopics.html?time=2";
    const std::string chosen = out / "a.html";
    WriteAll(bin / "answer", chosen + "\n");
    EXPECT_EQ(Body("/savePageGetPath.cgi?getSaveFilePath=1&saveFilename=a.doc"), chosen);
    EXPECT_TRUE(Has(ReadAll(bin / "zenity.log"), "--save --confirm-overwrite"));
    // Refused: another path, an outside host, another page.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {local, out / "b.html"},
             {"http://example.com:" + std::to_string(port) + "/printtopics.html", chosen},
             {"http://127.0.0.1:" + std::to_string(port) + "/index.cgi", chosen}}) {
        Body("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(c.first) + "&savePath=" + Enc(c.second));
        EXPECT_FALSE(std::filesystem::exists(c.second)) << c.first;
    }
    EXPECT_TRUE(f.LogHas("nothing saved"));
    // A relative path: the box.
    Body("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=a.doc");
    EXPECT_TRUE(Has(ReadAll(bin / "zenity.log"), "--info"));
    // The chosen path.
    Body("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=" + Enc(chosen));
    EXPECT_TRUE(Has(ReadAll(chosen), "<div id=\"toc_content\">"));
    // With its style sheet and pictures beside it, the links pointing there.
    EXPECT_TRUE(Has(ReadAll(chosen), "\"a.files/")) << ReadAll(chosen).substr(0, 2000);
    int styles = 0, pictures = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out / "a.files")) {
        if (e.path().extension() == ".css") ++styles;
        if (ReadAll(e.path().string()).compare(1, 3, "PNG") == 0) ++pictures;
    }
    EXPECT_GE(styles, 1);
    EXPECT_GE(pictures, 1);
    EXPECT_EQ(Body("/downloadPageStatus.cgi?isTaskCancelled=1"), "done");
    EXPECT_EQ(Body("/downloadPageStatus.cgi?getFilePath=1"), chosen);
    // A .doc target is kept as HTML beside it.
    const std::string doc = out / "b.doc";
    WriteAll(bin / "answer", doc + "\n");
    EXPECT_EQ(Body("/savePageGetPath.cgi?getSaveFilePath=1&saveFilename=b.doc"), doc);
    Body("/downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=" + Enc(doc));
    EXPECT_EQ(Body("/downloadPageStatus.cgi?getFilePath=1"), doc + ".html,changetypefail");
    // Only the saved file opens.
    Body("/downloadPageStatus.cgi?openFileOrDir=file&path=" + Enc(chosen));
    Body("/downloadPageStatus.cgi?openFileOrDir=file&path=" + Enc(doc + ".html"));
    const std::string opened = ReadAll(bin / "open.log");
    EXPECT_TRUE(Has(opened, doc + ".html")) << opened;
    EXPECT_FALSE(Has(opened, chosen + "\n")) << opened;
}

TEST_F(PrintEndToEnd, SavedAsWordDocument) {
    f.PlaceBinary("KeldoMsOffice");
    EXPECT_TRUE(Has(Body("/savePage.cgi?id=L&v=V&hib=1&savePath=x.doc"), "savePageProgessDiv"));
    ASSERT_TRUE(WaitIdle());
    const std::string local = "http://127.0.0.1:" + std::to_string(port) + "/printtopics.html?time=3";
    const std::string doc = out / "c.doc";
    WriteAll(bin / "answer", doc + "\n");
    EXPECT_EQ(Body("/savePageGetPath.cgi?getSaveFilePath=1&saveFilename=c.doc"), doc);
    // The save answers once the conversion has ended.
    Request(port, "GET /downloadPageStatus.cgi?statusStart=1&url=" + Enc(local) + "&savePath=" + Enc(doc) +
                      " HTTP/1.1\r\n\r\n",
            600000);
    EXPECT_TRUE(Eventually([&] { return Body("/downloadPageStatus.cgi?isTaskCancelled=1") == "done"; }, 600000));
    EXPECT_EQ(Body("/downloadPageStatus.cgi?getFilePath=1"), doc) << f.Log();
    // Word 97 documents are OLE compound files.
    EXPECT_EQ(ReadAll(doc).substr(0, 4), "\xD0\xCF\x11\xE0");
    EXPECT_FALSE(std::filesystem::exists(doc + ".html"));
    EXPECT_FALSE(std::filesystem::exists(out / "c.doc.files"));
}

}  // namespace
