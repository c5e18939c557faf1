// Shared pieces of the note page tests: an installation of the server's
// singletons in a private folder (configuration, English bundle, the notes
// store of Resource, the usage log), requests run through a servlet in
// process, notes and bookmarks made in a few fields, and the checks of what
// inserted values became in the markup.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "database/DataBaseManage.h"
#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/Resource.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "ameliorate/dao/AmeliorateManage.h"
#include "support/HtmlTags.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TextHas.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

namespace note_test {

inline StdString W(const std::string& utf8) {
    return StdString(Utf8ToWString(utf8));
}
inline std::string U(const StdString& text) {
    return WideToUtf8(text);
}

// A request value as a form would send it (UTF-8, percent-encoded).
inline std::string Enc(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

struct Reply {
    std::string body;
    std::string contentType;
    std::string head;
};

// One GET of the path with its query through the servlet; headers: whole
// lines ending in "\r\n" (a Chrome user agent unless one is given).
template <class Servlet>
Reply Call(const std::string& target, const std::string& headers = "") {
    std::string lines = headers;
    if (lines.find("User-Agent:") == std::string::npos)
        lines += "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36\r\n";
    HttpServletRequest request(SysToWide("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:7890\r\n" + lines + "\r\n"),
                               nullptr, 0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
    HttpServletResponse response;
    Servlet servlet;
    servlet.DoGet(request, response);
    return {WideToUtf8(response.GetTextBody()), WideToUtf8(response.GetContentType()),
            WideToUtf8(response.BuildHeader())};
}

// The value of a script variable of the page ("<none>" without one).
inline std::string Var(const std::string& page, const std::string& name) {
    const std::string head = "var " + name + " = \"";
    size_t at = page.find(head);
    if (at == std::string::npos) return "<none>";
    at += head.size();
    return page.substr(at, page.find('"', at) - at);
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// The note of a topic of library "L" 1.0, changed at the given second of
// 2021-05-01 12:00 (so that the newest is the one of the largest second).
inline NoteDTO MakeNote(const std::string& title, int second = 0, const std::string& topic = "t1") {
    NoteDTO note;
    note.SetTitle(W(title));
    note.SetContent(W("content of " + title));
    note.SetLibId(u"L");
    note.SetLibVersion(u"1.0");
    note.SetTopicLibId(u"L");
    note.SetTopicLibVersion(u"1.0");
    note.SetTopicId(W(topic));
    note.SetTopicUrl(u"resources/a.html");
    note.SetNotePosition(u"1#x#10#12");
    note.SetBrowserType(u"OTHER");
    note.SetIsShow(u"true");
    const std::string time = "2021-05-01 12:" + std::string(second / 60 < 10 ? "0" : "") + std::to_string(second / 60) +
                             ":" + std::string(second % 60 < 10 ? "0" : "") + std::to_string(second % 60);
    note.SetCreateText(time);
    note.SetLastModText(time);
    return note;
}

inline BookmarkDTO MakeBookmark(const std::string& title, int second = 0, const std::string& topic = "t1") {
    BookmarkDTO bookmark;
    bookmark.SetTitle(W(title));
    bookmark.SetLibId(u"L");
    bookmark.SetLibVersion(u"1.0");
    bookmark.SetTopicLibId(u"L");
    bookmark.SetTopicLibVersion(u"1.0");
    bookmark.SetTopicId(W(topic));
    bookmark.SetTopicUrl(u"resources/a.html");
    const std::string time = "2021-05-01 13:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
    bookmark.SetCreateText(time);
    bookmark.SetLastModText(time);
    return bookmark;
}

// The topic selection of MakeNote's topic as the pages send it.
inline std::string TopicQuery(const std::string& topic = "t1") {
    return "libId=L&libVersion=1.0&topicId=" + topic + "&topicLibId=L&topicLibVersion=1.0";
}

class NotePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::GetInstance()->ResetForTest();
        Config* cfg = Config::GetInstance();
        cfg->SetRootPath(home.Slash());
        cfg->GetSysParam().SetReadOnly(false);
        cfg->GetSysParam().SetLanguage("en_us");
        cfg->GetSysParam().SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
        cfg->SetPluginLoaderDone();
        AmeliorateManage::GetInstance()->ResetForTest();
        std::filesystem::create_directories(home / "log");
        ASSERT_TRUE(Db().Open(home.Slash() + "userdata/", false));
        LibraryDataDTO::GetInstance()->SyncClearLibraryMap();
    }
    void TearDown() override {
        Db().Close();
        LibraryDataDTO::GetInstance()->SyncClearLibraryMap();
        AmeliorateManage::GetInstance()->ResetForTest();
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
        Config::GetInstance()->ResetForTest();
    }

    static DataBaseManage& Db() { return Resource::GetInstance()->GetDataBaseManage(); }

    // Adds the note and gives its id.
    uint64_t Add(const NoteDTO& note) {
        EXPECT_TRUE(Db().AddNote(note));
        std::vector<NoteDTO> all;
        NoteQueryDTO any;
        Db().GetTopicNotes(all, any, false);
        uint64_t id = 0;
        for (const NoteDTO& n : all) id = std::max<uint64_t>(id, n.GetNoteId());
        return id;
    }
    uint64_t AddBookmark(const BookmarkDTO& bookmark) {
        EXPECT_TRUE(Db().AddBookmark(bookmark));
        std::vector<BookmarkDTO> all;
        Db().GetBookmarksPage(all, 100000, 1);
        uint64_t id = 0;
        for (const BookmarkDTO& b : all) id = std::max<uint64_t>(id, b.GetBookmarkId());
        return id;
    }
    // An installed library of the registry (no package behind it).
    static void Install(const std::string& id, const std::string& version, const std::string& name = "Guide") {
        LibraryDTO lib;
        lib.SetLibId(W(id));
        lib.SetLibVersion(W(version));
        lib.SetLibName(W(name));
        lib.SetProductType(u"Router");
        lib.SetProductVersion(u"R1");
        LibraryDataDTO::GetInstance()->SyncInsertLibrary(lib);
    }
    // The usage events of the note pages recorded so far (type code 5).
    std::size_t NoteEvents() const {
        std::size_t n = 0;
        for (const std::string& line : CrLfLines(ReadAll(home / "log/feature_newtemp.log")))
            if (line.rfind("5\t", 0) == 0 || line == "5") ++n;
        return n;
    }
    static std::vector<NoteDTO> AllNotes() {
        std::vector<NoteDTO> all;
        Db().GetTopicNotes(all, NoteQueryDTO(), false);
        return all;
    }

    TempDir home;
    LogCapture log;
};

// Character references back to their characters (as a browser reads an
// attribute).
inline std::string DecodeEntities(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        if (end == std::string::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        static const std::pair<const char*, const char16_t*> kNamed[] = {
            {"amp", u"&"}, {"lt", u"<"}, {"gt", u">"}, {"quot", u"\""}, {"apos", u"'"}, {"nbsp", u"\u00a0"}};
        std::u16string ch;
        for (const auto& named : kNamed)
            if (name == named.first) ch = named.second;
        if (ch.empty() && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            ch = std::u16string(1, static_cast<char16_t>(strtol(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10)));
        }
        if (ch.empty()) {
            out += text[i];
            continue;
        }
        out += WStringToUtf8(ch);
        i = end;
    }
    return out;
}

// Script text with its string literals emptied ('' and "" with backslash
// escapes): a value that left its string shows up in what remains.
inline std::string WithoutLiterals(const std::string& code) {
    std::string out;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c != '\'' && c != '"') {
            out += c;
            continue;
        }
        out += c;
        for (++i; i < code.size() && code[i] != c; ++i) {
            if (code[i] == '\\') ++i;
            if (code[i] == '\n') break;  // an unterminated literal ends the line
        }
        out += c;
    }
    return out;
}

// What of the hostile values' markers ("kpgXss", their extra attributes)
// the page holds outside a place that keeps them inert: attributes of their
// own, handler or script code outside string literals, raw markup.
inline std::vector<std::string> Injected(const std::string& page) {
    std::vector<std::string> found;
    for (const char* raw : {"<img src=x", "<svg", "<script>window"})
        if (Has(page, raw)) found.push_back(std::string("raw ") + raw);
    for (const HtmlTag& tag : HtmlTags(page)) {
        for (const auto& attr : tag.attrs) {
            if (attr.first == "autofocus" || attr.first == "y" || attr.first == "onerror" || attr.first == "onfocus")
                found.push_back(tag.name + " " + attr.first);
            const bool code = attr.first.rfind("on", 0) == 0 ||
                              (attr.first == "href" && DecodeEntities(attr.second).rfind("javaScript:", 0) == 0) ||
                              (attr.first == "href" && DecodeEntities(attr.second).rfind("javascript:", 0) == 0);
            if (code && Has(WithoutLiterals(DecodeEntities(attr.second)), "kpgXss"))
                found.push_back(tag.name + " " + attr.first + "=" + attr.second.substr(0, 80));
        }
    }
    // Inline scripts: the code outside the literals.
    for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) {
        const size_t open = page.find('>', at);
        const size_t close = page.find("</script>", open);
        if (open == std::string::npos || close == std::string::npos) break;
        if (Has(WithoutLiterals(page.substr(open + 1, close - open - 1)), "kpgXss"))
            found.push_back("script code: " + page.substr(open + 1, std::min<size_t>(120, close - open - 1)));
    }
    return found;
}

}  // namespace note_test
