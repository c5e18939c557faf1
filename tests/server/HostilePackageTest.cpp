// Hostile packages through the real KeldoHS: XML nested far beyond the
// bound in the profile, the navigation and the command list, installed
// through /upgradeAddLib.cgi and left in the library folder for the start
// scan; archive bombs, whose unpacking stops with nothing left on disk; and
// a package refused once its index was unpacked, which leaves nothing
// either; entries too large to be held whole; entries whose headers
// declare sizes they do not have, through every route that reads entries;
// and a printed topic whose scripts would act as the user.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "server/LibraryServerTest.h"
#include "support/ProcessMemory.h"
#include "support/ZipForge.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

std::string Deep(const std::string& head, const std::string& open, const std::string& close, int depth,
                 const std::string& tail) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head;
    text.reserve(text.size() + (open.size() + close.size()) * static_cast<size_t>(depth) + tail.size());
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text + tail;
}

// Every file and folder below the folder, with the sizes of the files,
// but those the background work makes and removes while the walk runs:
// they are neither listed nor entered, and a file gone between its listing
// and its size is left out.
template <class Background>
std::set<std::string> Tree(const std::string& folder, Background background) {
    std::set<std::string> out;
    if (!fs::exists(folder)) return out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = it->path().string();
        if (background(line)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code ec;
        if (it->is_regular_file(ec)) {
            const std::uintmax_t size = it->file_size(ec);
            if (ec) continue;
            line += " " + std::to_string(size);
        }
        out.insert(line);
    }
    return out;
}

class HostilePackages : public LibraryServerTest {
protected:
    static std::string AddLib(int port, const std::string& file) {
        return Body(port, "/upgradeAddLib.cgi?file=" + file);
    }
    // What the installation keeps of its libraries: the library folders and
    // the temporary area.
    std::set<std::string> Kept() const {
        // The registries are rewritten with each addition that succeeds; the
        // comparison's navigation work of the installed libraries (an index
        // copy, then new_navi.xml) goes on in the background meanwhile.
        auto background = [](const std::string& s) {
            return s.find(".bin") != std::string::npos || s.find("/index_temp") != std::string::npos ||
                   s.find("/new_navi.xml") != std::string::npos;
        };
        std::set<std::string> out = Tree(f.Root() + "resources/", background);
        for (const std::string& s : Tree(f.Root() + "temp/", background)) out.insert(s);
        return out;
    }
    // The packages nested deep in each of the three files; their names.
    std::vector<std::string> DeepPackages() {
        std::vector<std::string> names;
        for (int depth : {300, 40000, 100000}) {
            const std::string d = std::to_string(depth);
            kpg.WriteFile("deep/profile" + d + ".xml",
                          Deep("<profile><libId>dp" + d + "</libId><libVersion>1.0</libVersion><libName>P</libName>",
                               "<x>", "</x>", depth, "</profile>"));
            kpg.WriteFile("deep/navi" + d + ".xml",
                          Deep("<topics>", "<topic id=\"t\" url=\"index.html\">", "</topic>", depth, "</topics>"));
            kpg.WriteFile("deep/commands" + d + ".xml",
                          Deep("<root><commands>", "<command name=\"c\">", "</command>", depth, "</commands></root>"));
            EXPECT_EQ(kpg.Build(Libraries() + "dp" + d + ".kpg", "dp" + d, "1.0",
                                {"--profile", kpg.Dir() / ("deep/profile" + d + ".xml")}),
                      0);
            // kpgbuild reads a given navigation itself: it must not fall over.
            EXPECT_EQ(kpg.BuildIndexed(Libraries() + "dn" + d + ".kpg", "dn" + d, "1.0",
                                       {"--navi", kpg.Dir() / ("deep/navi" + d + ".xml")}),
                      0);
            EXPECT_EQ(
                kpg.BuildIndexed(Libraries() + "dc" + d + ".kpg", "dc" + d, "1.0",
                                 {"--add", "resources/Info4tools.xml=" + kpg.Dir() / ("deep/commands" + d + ".xml")}),
                0);
            for (const char* kind : {"dp", "dn", "dc"}) names.push_back(kind + d);
        }
        return names;
    }
    size_t Refusals(const std::string& name) const {
        return LogCount("package [" + Libraries() + name + ".kpg] not installed, error code 4");
    }
    // Refused, logged by name with its code (more often than before), and
    // nothing of it kept.
    void ExpectRefused(int port, const std::string& name, size_t loggedBefore = 0) {
        EXPECT_FALSE(Registered(port, name, "1.0")) << name;
        EXPECT_GT(Refusals(name), loggedBefore) << name;
        EXPECT_FALSE(fs::exists(f.Root() + "resources/" + name)) << name;
    }
};

TEST_F(HostilePackages, DeepXmlIsRefusedAtInstallAndAtStart) {
    Package("good", "good", "1.0");
    int port = Serve();
    ASSERT_GT(port, 0);
    const std::set<std::string> before = Kept();
    const std::vector<std::string> names = DeepPackages();
    for (const std::string& name : names) {
        // 1 (unreadable) + 13.
        EXPECT_EQ(AddLib(port, name + ".kpg"), "14") << name;
        ExpectRefused(port, name);
    }
    EXPECT_EQ(Kept(), before);
    for (const char* file : {"resources/navi.xml", "resources/Info4tools.xml"})
        EXPECT_TRUE(f.LogHas(std::string("refused: ") + file + ": elements nested deeper than 256")) << file;
    EXPECT_TRUE(
        f.LogHas("xml [profile.xml of " + Libraries() + "dp100000.kpg] refused: elements nested deeper than 256"));
    EXPECT_TRUE(Registered(port, "good", "1.0"));

    // A navigation made deep after its library was installed is answered
    // empty, and stays so without being read again.
    const std::string navi = f.Root() + "resources/good/1.0/navi.xml";
    ASSERT_TRUE(fs::is_regular_file(navi));
    const std::string original = ReadAll(navi);
    WriteAll(navi, Deep("<topics>", "<topic id=\"t\">", "</topic>", 40000, "</topics>"));
    for (int i = 0; i < 3; ++i) {
        const std::string reply = Get(port, "/navi.cgi?libId=good&libVersion=1.0");
        EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
        EXPECT_EQ(BodyOf(reply).find("<topic"), std::string::npos) << reply;
    }
    EXPECT_EQ(LogCount("[" + navi + "] refused: elements nested deeper than 256"), 1u);
    WriteAll(navi, original);
    EXPECT_TRUE(Registered(port, "good", "1.0"));
    Stop();

    // Left in the library folder, each is refused by name at every start;
    // the server starts with the others.
    Package("other", "other", "1.0");
    std::map<std::string, size_t> logged;
    for (const std::string& name : names) logged[name] = Refusals(name);
    port = Serve();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(Registered(port, "good", "1.0"));
    EXPECT_TRUE(Registered(port, "other", "1.0"));
    for (const std::string& name : names) ExpectRefused(port, name, logged[name]);
    Stop();
}

TEST_F(HostilePackages, ArchiveBombsAndRefusedPackagesLeaveNothing) {
    int port = Serve();
    ASSERT_GT(port, 0);
    const std::set<std::string> before = Kept();
    const std::string part = "resources/index/_0.cfs";
    auto forge = [&](const std::string& name, uint64_t zeros, uint64_t declared) {
        const std::string plain = kpg.Dir() / (name + "-plain.kpg");
        EXPECT_EQ(kpg.BuildIndexed(plain, name, "1.0"), 0);
        std::vector<ForgedEntry> entries = ReadStoredEntries(plain);
        bool replaced = false;
        for (ForgedEntry& e : entries) {
            if (e.name != part) continue;
            e.method = 8;
            e.data = DeflatedZeros(zeros, e.crc);
            e.size = declared;
            replaced = true;
        }
        EXPECT_TRUE(replaced);
        EXPECT_TRUE(WriteForgedZip(Libraries() + name + ".kpg", entries));
        return fs::file_size(Libraries() + name + ".kpg");
    };
    // An index part of some 1.9 MB that unpacks to 2,000,000,000 bytes, and
    // one of some 200 KB whose 200 MiB both headers declare as 1,000 bytes.
    EXPECT_LT(forge("bomb", 2000000000, 2000000000), 2500000u);
    EXPECT_LT(forge("liar", 200u << 20, 1000), 300000u);

    EXPECT_EQ(AddLib(port, "bomb.kpg"), "14");
    EXPECT_TRUE(f.LogHas("package [" + Libraries() + "bomb.kpg] refused: entry [" + part + "] of [" + Libraries() +
                         "bomb.kpg]: it declares 2000000000 bytes for"));
    ExpectRefused(port, "bomb");
    EXPECT_EQ(AddLib(port, "liar.kpg"), "14");
    EXPECT_TRUE(f.LogHas("unpacking index failed. Reason:[entry [" + part + "] of [" + Libraries() +
                         "liar.kpg]: it unpacks to more than the 1000 bytes it declares]"));
    ExpectRefused(port, "liar");
    // A package refused after its index was unpacked (it has no navigation)
    // takes the index back too.
    EXPECT_EQ(kpg.BuildIndexed(Libraries() + "nonavi.kpg", "nonavi", "1.0", {"--no-navi"}), 0);
    EXPECT_EQ(AddLib(port, "nonavi.kpg"), "14");
    EXPECT_TRUE(f.LogHas("unpacking navi.xml failed. Reason:["));
    ExpectRefused(port, "nonavi");
    // Disk use is back where it was: no library folder, no temporary file.
    EXPECT_EQ(Kept(), before);

    // Packages still install after them.
    Package("after", "after", "1.0");
    EXPECT_EQ(AddLib(port, "after.kpg"), "13");
    EXPECT_TRUE(Registered(port, "after", "1.0"));
    Stop();
}

TEST_F(HostilePackages, LargeEntriesAreStreamedOrRefusedWithoutTheirSizeInMemory) {
    // A topic page of 96 MiB of words that deflate some two to one (no
    // bomb), and a navigation of 80 MiB, past the bound of whole-entry reads.
    std::string page = "<html><head><title>Big</title></head><body><p id=\"first\">first line</p>\n";
    uint32_t seed = 12345;
    while (page.size() < (size_t(96) << 20)) {
        char line[80];
        seed = seed * 1103515245u + 12345u;
        snprintf(line, sizeof line, "<p>%08x %08x router</p>\n", seed, seed ^ 0x5bd1e995u);
        page += line;
    }
    page += "<p id=\"last\">last line</p></body></html>\n";
    kpg.WriteFile("pages/big.html", page);
    ASSERT_EQ(kpg.BuildIndexed(Libraries() + "big.kpg", "big", "1.0"), 0);
    int port = Serve();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(Registered(port, "big", "1.0"));
    // The start-up index work reads the library too: the peak is taken
    // once it has ended, so only the two requests below can raise it.
    ASSERT_TRUE(f.WaitInitIndex(1, 600000));
    const size_t peakBefore = StatusKilobytes(f.Pid(), "VmHWM");
    ASSERT_GT(peakBefore, 0u);

    const std::string reply =
        Request(port, "GET /pages/big/1.0/big/1.0/resources/big.html?ft=99&fe=2&id=t_big_html HTTP/1.1\r\n\r\n",
                300000);
    ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 300);
    const std::string body = BodyOf(reply);
    EXPECT_GE(body.size(), page.size());
    EXPECT_NE(body.find("<p id=\"first\">first line</p>"), std::string::npos);
    EXPECT_NE(body.find("<p id=\"last\">last line</p>"), std::string::npos);
    // Our insert still goes with it.
    EXPECT_NE(body.find("controlNavi"), std::string::npos);

    const std::string navi = f.Root() + "resources/big/1.0/navi.xml";
    ASSERT_TRUE(fs::is_regular_file(navi));
    std::string large = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<topics>";
    while (large.size() < (size_t(80) << 20)) large += "<topic id=\"t\" url=\"index.html\" name=\"Topic\"/>\n";
    large += "</topics>";
    WriteAll(navi, large);
    for (int i = 0; i < 2; ++i) {
        const std::string answer = Get(port, "/navi.cgi?libId=big&libVersion=1.0");
        EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer.substr(0, 300);
        EXPECT_EQ(BodyOf(answer).find("<topic"), std::string::npos);
    }
    EXPECT_EQ(LogCount("[" + navi + "] refused: " + std::to_string(large.size()) + " bytes, more than the"), 1u)
        << f.Log();
    // Neither the page nor the navigation was ever held whole: the peak
    // grew by far less than either. (AddressSanitizer keeps freed pieces
    // resident for a while, so only the plain build measures.)
    const size_t grown = StatusKilobytes(f.Pid(), "VmHWM") - peakBefore;
    if (!kSanitizedBuild) {
        EXPECT_LT(grown, size_t(48) << 10) << grown << " KB";
    }
    Stop();
}

// An answer read as it comes and never held: its head, the length of its
// body, how many of the body's first fillBytes bytes were not fill, and the
// body's last bytes. Reading stops after stopAfter bytes of body.
struct Streamed {
    std::string head;
    uint64_t length = 0;
    uint64_t others = 0;
    std::string tail;
};

Streamed ReadStreamed(int port, const std::string& target, char fill, uint64_t fillBytes,
                      uint64_t stopAfter = UINT64_MAX) {
    Streamed r;
    const int fd = Connect(port);
    if (fd < 0 || !SendAll(fd, "GET " + target + " HTTP/1.1\r\n\r\n")) {
        if (fd >= 0) close(fd);
        return r;
    }
    std::string start;
    bool inBody = false;
    char buffer[1 << 16];
    const std::string fills(sizeof buffer, fill);
    for (;;) {
        // A server that unpacks two gigabytes before its head may be slow to
        // start answering; it ends or goes on.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 600000) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        const char* data = buffer;
        size_t left = static_cast<size_t>(n);
        if (!inBody) {
            start.append(data, left);
            const size_t end = start.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            r.head = start.substr(0, end + 4);
            inBody = true;
            const std::string rest = start.substr(end + 4);
            start = rest;
            data = start.data();
            left = start.size();
        }
        // Compared with a piece of fill first, and only a piece that differs
        // byte by byte: the test's own code is unoptimised, and a loop over
        // every byte of the gigabytes took a third of the test's time.
        const size_t inFill = r.length < fillBytes ? static_cast<size_t>(std::min<uint64_t>(left, fillBytes - r.length)) : 0;
        for (size_t at = 0; at < inFill; at += fills.size()) {
            const size_t piece = std::min(fills.size(), inFill - at);
            if (memcmp(data + at, fills.data(), piece) == 0) continue;
            for (size_t i = at; i < at + piece; ++i) r.others += data[i] != fill ? 1 : 0;
        }
        r.length += left;
        r.tail.append(data, left);
        if (r.tail.size() > (1 << 17)) r.tail.erase(0, r.tail.size() - (1 << 16));
        if (r.length >= stopAfter) break;
    }
    close(fd);
    return r;
}

// The body length a head announces; -1 without one.
int64_t Announced(const std::string& head) {
    const size_t at = FindNumberAfter(head, "Content-Length: ");
    return at == std::string::npos ? -1 : std::stoll(head.substr(at));
}

TEST_F(HostilePackages, EntrySizesAreNeverTakenFromTheirHeaders) {
    // Six bytes whose two headers both declare 4,000,000,000 (no zip64
    // record), and honest entries of 2 GiB of zeros that deflate to some
    // 2 MB (smaller where a sanitizer slows every access).
    const uint64_t kForged = 4000000000u;
    const uint64_t kHonest = kSanitizedBuild || kThreadSanitized ? uint64_t(256) << 20 : uint64_t(2) << 30;
    const std::string lib = "/pages/huge/1.0/huge/1.0/resources/";
    kpg.WriteFile("huge/navi.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<topics>"
                  "<topic id=\"t_forged\" txt=\"F\" url=\"forged.html\" libId=\"huge\" libVersion=\"1.0\"/>"
                  "<topic id=\"t_big\" txt=\"B\" url=\"big.html\" libId=\"huge\" libVersion=\"1.0\"/></topics>\n");
    const std::string plain = kpg.Dir() / "huge-plain.kpg";
    ASSERT_EQ(kpg.BuildIndexed(plain, "huge", "1.0", {"--navi", kpg.Dir() / "huge/navi.xml"}), 0);
    std::vector<ForgedEntry> entries = ReadStoredEntries(plain);
    ASSERT_FALSE(entries.empty());
    const std::string six = "forged";
    const uint32_t sixCrc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(six.data()), 6));
    for (const char* name : {"forged.txt", "forged.css", "forged.js", "forged.html", "forged.pdf"})
        entries.push_back(ForgedEntry{std::string("resources/") + name, 0, six, sixCrc, kForged});
    uint32_t zerosCrc = 0;
    const std::string zeros = DeflatedZeros(kHonest, zerosCrc);
    for (const char* name : {"big.txt", "big.html"})
        entries.push_back(ForgedEntry{std::string("resources/") + name, 8, zeros, zerosCrc, kHonest});

    int port = Serve();
    ASSERT_GT(port, 0);
    const size_t peakBefore = StatusKilobytes(f.Pid(), "VmHWM");
    ASSERT_GT(peakBefore, 0u);
    const std::string package = Libraries() + "huge.kpg";
    ASSERT_TRUE(WriteForgedZip(package, entries));
    EXPECT_LT(fs::file_size(package), 8u << 20);
    // Installed through the real path without the declared sizes in memory.
    ASSERT_EQ(AddLib(port, "huge.kpg"), "13") << f.Log();
    ASSERT_TRUE(Registered(port, "huge", "1.0"));

    // Every route that reads the forged entries answers a clean failure,
    // never an empty 200, and logs the entry's name.
    const std::vector<std::pair<std::string, std::string>> forged = {
        {lib + "forged.txt?nonhtml=1", "reading [resources/forged.txt] failed: "},
        {lib + "forged.css", "reading [resources/forged.css] failed: "},
        {lib + "forged.js", "reading [resources/forged.js] failed: "},
        {lib + "forged.pdf?nonhtml=1", "reading [resources/forged.pdf] failed: "},
        // The topic, a topic of the comparison and one opened from a note.
        {lib + "forged.html?id=t_forged", "reading [resources/forged.html] failed: "},
        {lib + "forged.html?id=t_forged&action=compare", "reading [resources/forged.html] failed: "},
        {lib + "forged.html?fe=2&id=t_forged&noteId=1", "reading [resources/forged.html] failed: "},
        {"/getTopicSrc.cgi?libid=huge&libversion=1.0&path=resources/forged.html",
         "[resources/forged.html] of [" + package + "] is more than the"},
    };
    for (const auto& [target, logged] : forged) {
        const size_t before = LogCount(logged);
        const std::string reply = Request(port, "GET " + target + " HTTP/1.1\r\n\r\n", 60000);
        EXPECT_EQ(reply.rfind("HTTP/1.1 500\r\n", 0), 0u) << target << "\n" << reply.substr(0, 300);
        EXPECT_GT(LogCount(logged), before) << target << "\n" << logged;
    }
    // Two at once, as the two that took twice the declared size.
    std::vector<std::thread> both;
    std::atomic<int> failed{0};
    for (int i = 0; i < 2; ++i)
        both.emplace_back([&] {
            if (Request(port, "GET " + lib + "forged.txt?nonhtml=1 HTTP/1.1\r\n\r\n", 60000).rfind("HTTP/1.1 500", 0) == 0)
                ++failed;
        });
    for (std::thread& t : both) t.join();
    EXPECT_EQ(failed.load(), 2);

    // The honest entries go out in pieces with the length they really have.
    const Streamed text = ReadStreamed(port, lib + "big.txt?nonhtml=1", '\0', kHonest);
    EXPECT_EQ(text.head.rfind("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kHonest) +
                                  "\r\nContent-Type: text/plain;charset=utf-8\r\n",
                              0),
              0u)
        << text.head;
    EXPECT_EQ(text.length, kHonest);
    EXPECT_EQ(text.others, 0u);
    for (const char* query : {"?id=t_big", "?id=t_big&action=compare", "?fe=2&id=t_big&noteId=1"}) {
        // A page's NULs go out as blanks, our insert after them; the first
        // view is read whole, the others until their first megabyte.
        const bool whole = std::string(query) == "?id=t_big";
        const Streamed page = ReadStreamed(port, lib + "big.html" + query, ' ', kHonest, whole ? UINT64_MAX : 1 << 20);
        EXPECT_EQ(page.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << query << "\n" << page.head;
        EXPECT_GT(Announced(page.head), static_cast<int64_t>(kHonest)) << query << "\n" << page.head;
        EXPECT_EQ(page.others, 0u) << query;
        if (whole) {
            EXPECT_EQ(page.length, static_cast<uint64_t>(Announced(page.head)));
            EXPECT_NE(page.tail.find("controlNavi"), std::string::npos);
        }
    }
    // Read whole for the topic's source, refused by the bound of whole reads.
    EXPECT_EQ(Request(port, "GET /getTopicSrc.cgi?libid=huge&libversion=1.0&path=resources/big.html HTTP/1.1\r\n\r\n",
                      60000)
                  .rfind("HTTP/1.1 500\r\n", 0),
              0u);

    // Printing and saving read pages whole: both pages are refused by that
    // bound and logged by name.
    const std::pair<const char*, const char*> tasks[] = {
        {"/sendPrintTask.cgi?id=huge&v=1.0&hib=", "<div id=\"loadtip\">"},
        {"/savePage.cgi?id=huge&v=1.0&savePath=x.doc&hib=", "savePageProgessDiv"}};
    for (const auto& [start, answered] : tasks) {
        for (const char* hib : {"1", "2"}) {
            const std::string entry = hib == std::string("1") ? "forged.html" : "big.html";
            const std::string logged = "[resources/" + entry + "] of [" + package + "] is more than the";
            const size_t before = LogCount(logged);
            EXPECT_NE(Body(port, start + std::string(hib)).find(answered), std::string::npos) << start << hib;
            EXPECT_TRUE(Eventually([&] { return Body(port, "/getPrintTaskStatus.cgi") == "-1"; }, 120000));
            EXPECT_GT(LogCount(logged), before) << start << hib;
        }
    }

    // Nothing was held at the size its headers declare, nor at its own: the
    // peak grew by less than the bound of one whole read. (AddressSanitizer
    // keeps freed pieces resident for a while: there, far less than either
    // size.)
    const size_t grown = StatusKilobytes(f.Pid(), "VmHWM") - peakBefore;
    EXPECT_LT(grown, (kSanitizedBuild ? size_t(1) << 30 : ZipFile::kMaxMemoryEntry) >> 10) << grown << " KB";
    Stop();
}

// The value of the head's field (the first line of that name), "" when none.
std::string HeadField(const std::string& reply, const std::string& name) {
    const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
}

TEST_F(HostilePackages, APrintedTopicRunsNoneOfItsScripts) {
    // Every way a page's markup runs script, each aimed at installing a
    // package of the library folder.
    const std::string act = "fetch('/upgradeAddLib.cgi?file=victim.kpg')";
    kpg.WriteFile("pages/hostile.html",
                  "<html><head><title>Hostile</title></head><body onload=\"" + act + "\">"
                  "<h1 class=\"t\">Hostile</h1><p>hostile page text</p>\n<script>" + act + "</script>\n"
                  "<SCRIPT type=\"text/javascript\">" + act + "</SCRIPT>\n<script src=\"own.js\"></script>\n"
                  "<script nonce=\"guess\">" + act + "</script>\n"
                  "<img src=\"missing.png\" onerror=\"" + act + "\">\n<svg onload=\"" + act + "\"></svg>\n"
                  "<iframe src=\"javascript:parent." + act + "\"></iframe></body></html>");
    kpg.WriteFile("pages/own.js", act + ";\n");
    kpg.WriteFile("hostile-navi.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<topics><topic id=\"t_hostile\" txt=\"Hostile\" "
                  "url=\"hostile.html\" libId=\"hostile\" libVersion=\"1.0\"/></topics>\n");
    Package("hostile", "hostile", "1.0", {"--navi", kpg.Dir() / "hostile-navi.xml"});
    const int port = Serve();
    ASSERT_GT(port, 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string fromPage = host + "Sec-Fetch-Site: same-origin\r\nReferer: " + origin;
    // A package left in the library folder, for the page to install.
    Build(Libraries(), "victim", "victim", "1.0");

    // Printed as the pick page asks for it.
    EXPECT_NE(BodyOf(Get(port, "/sendPrintTask.cgi?id=hostile&v=1.0&hib=1", fromPage + "/customedPrint.cgi\r\n"))
                  .find("<div id=\"loadtip\">"),
              std::string::npos);
    ASSERT_TRUE(Eventually([&] { return Body(port, "/getPrintTaskStatus.cgi") == "-1"; }, 120000));
    const std::string reply = Get(port, "/printtopics.html?time=1", host);
    ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.substr(0, 500);
    const std::string page = BodyOf(reply);
    EXPECT_EQ(page.size(), std::stoul(HeadField(reply, "Content-Length")));
    EXPECT_NE(page.find("<p>hostile page text</p>"), std::string::npos) << page;

    // Scripts need the answer's nonce, which only the page's own script
    // carries: inline scripts, handlers, script links and files of the
    // package's run none.
    const std::string policy = HeadField(reply, "Content-Security-Policy");
    const size_t scripts = policy.find("script-src 'nonce-");
    ASSERT_NE(scripts, std::string::npos) << policy;
    const size_t end = policy.find(',', scripts);
    const std::string directive = policy.substr(scripts, end == std::string::npos ? end : end - scripts);
    const std::string nonce = directive.substr(18, directive.size() - 19);
    EXPECT_EQ(directive, "script-src 'nonce-" + nonce + "'") << policy;
    EXPECT_GE(nonce.size(), 16u);
    const std::string marked = "<script nonce=\"" + nonce + "\"";
    const size_t ownHead = page.find("</head>");
    EXPECT_LT(page.find(marked), ownHead) << page.substr(0, 800);
    EXPECT_NE(page.find("window.print()", page.find(marked)), std::string::npos);
    EXPECT_EQ(Occurrences(page, nonce), 1u) << page;
    // Another answer, another nonce.
    EXPECT_NE(HeadField(Get(port, "/printtopics.html", host), "Content-Security-Policy"), policy);

    // Its address shows no page of ours: what its markup asks for without
    // a script (an image, a link followed) changes nothing.
    EXPECT_EQ(Get(port, "/upgradeAddLib.cgi?file=victim.kpg", fromPage + "/printtopics.html?time=1\r\n")
                  .rfind("HTTP/1.1 403", 0),
              0u);
    EXPECT_FALSE(Registered(port, "victim", "1.0"));

    // Written into the web root from package and document content, served
    // from there sandboxed at any address: the printed page, converted
    // documents. Our own files there are not.
    fs::create_directories(f.Root() + "doc_root/officetmp/libofficetmp");
    WriteAll(f.Root() + "doc_root/officetmp/libofficetmp/view.htm", "<script>" + act + "</script>");
    for (const char* target : {"/./printtopics.html", "/%70rinttopics.html", "/officetmp/libofficetmp/view.htm",
                               "/officetmp//libofficetmp/./view.htm", "/%6Ffficetmp/libofficetmp/view.htm"}) {
        const std::string r = Get(port, target, host);
        EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << target << "\n" << r.substr(0, 300);
        EXPECT_EQ(HeadField(r, "Content-Security-Policy"), "sandbox") << target;
        EXPECT_EQ(HeadField(r, "X-Content-Type-Options"), "nosniff") << target;
    }
    const std::string own = Get(port, "/index.html", host);
    EXPECT_EQ(own.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << own.substr(0, 300);
    EXPECT_EQ(HeadField(own, "Content-Security-Policy"), "");
    Stop();
}

}  // namespace
