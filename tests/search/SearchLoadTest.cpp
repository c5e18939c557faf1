// The real server under many distinct searches at once: three libraries of
// 1,100 pages each with their spell indexes, 64 keep-alive connections
// sending a list of distinct requests (words and word pairs with hits, pairs
// of two libraries' words, misspelt words and letters without hits, spelling
// suggestions) through the library and home result pages for a fixed time;
// a kind of answer the load did not get in that time (a slow machine answers
// fewer) is then asked for one request at a time, so that every kind is
// checked however fast the machine is.
// A search without hits runs the spelling correction over the libraries'
// spell folders, on many threads at once. The libraries and the list are
// made once per run (make-load-libraries); a crash's core is kept under the
// build folder (test-logs/cores). Label concurrency: the sanitizer passes
// run it too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ServerFixture.h"
#include "support/Eventually.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

constexpr int kConnections = 64;
constexpr int kLibraries = 3;
// Answers are due however loaded the machine is: a sanitized server under
// 64 connections takes seconds for one.
constexpr int kAnswerMs = 120000;
// The requests sent after the load for the kinds of answer it did not have
// end by then, whatever remains.
constexpr int kCoverMs = 600000;

#if defined(__SANITIZE_THREAD__)
// The ThreadSanitizer pass runs the server several times slower; its
// reports come from the first searches that race.
constexpr int kLoadSeconds = 10;
#else
constexpr int kLoadSeconds = 20;
#endif

struct LoadRequest {
    char kind;  // 'H' has hits, '-' may have none, 'S' a spelling suggestion
    std::string path;
};

std::vector<LoadRequest> ReadRequests(const std::string& file) {
    std::vector<LoadRequest> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2) out.push_back({line[0], line.substr(2)});
    return out;
}

struct Totals {
    std::atomic<int> answers{0}, withHits{0}, withoutHits{0}, corrected{0}, suggestions{0};
    std::atomic<int> failures{0}, missingHits{0};
    std::mutex mutex;
    std::string firstFailure;

    void Fail(const std::string& what) {
        ++failures;
        std::lock_guard<std::mutex> g(mutex);
        if (firstFailure.empty()) firstFailure = what;
    }
};

// What a result page of the server sends.
std::string RequestHead(int port) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    return " HTTP/1.1\r\nHost: " + host + "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://" + host +
           "/newkpg.cgi\r\n\r\n";
}

// Sends the request on the kept connection fd (opened when there is none)
// and counts its answer; false, the failure noted, when it got no whole 200
// answer.
bool Exchange(int port, const std::string& head, int& fd, const LoadRequest& request, Totals& totals) {
    std::string reply;
    // A kept connection the server has just closed is opened again once.
    for (int attempt = 0; attempt < 2 && reply.empty(); ++attempt) {
        if (fd < 0 || attempt > 0) {
            if (fd >= 0) close(fd);
            fd = Connect(port);
            if (fd < 0) break;
        }
        if (SendAll(fd, "GET " + request.path + head)) reply = RecvReply(fd, kAnswerMs);
    }
    if (reply.rfind("HTTP/1.1 200 ", 0) != 0) {
        totals.Fail(request.path + " answered \"" + reply.substr(0, reply.find("\r\n")) + "\"");
        return false;
    }
    ++totals.answers;
    const std::string body = BodyOf(reply);
    if (request.kind == 'S') {
        ++totals.suggestions;
    } else if (body.find("hasResult=\"1\"") != std::string::npos) {
        ++totals.withHits;
        // The library page names the correction it searched for.
        if (body.find("class=\"word_en\">&nbsp;") != std::string::npos) ++totals.corrected;
    } else if (body.find("hasResult=\"0\"") != std::string::npos) {
        ++totals.withoutHits;
        if (request.kind == 'H') {
            ++totals.missingHits;
            totals.Fail(request.path + " found nothing");
        }
    } else {
        totals.Fail(request.path + " answered no result page");
    }
    if (reply.find("\r\nConnection: close") != std::string::npos) {
        close(fd);
        fd = -1;
    }
    return true;
}

// One keep-alive connection sending the next requests of the list until the
// end; it stops at the first request that gets no whole 200 answer.
void Client(int port, const std::vector<LoadRequest>& requests, std::atomic<size_t>& next,
            std::chrono::steady_clock::time_point end, Totals& totals) {
    const std::string head = RequestHead(port);
    int fd = -1;
    while (std::chrono::steady_clock::now() < end)
        if (!Exchange(port, head, fd, requests[next++ % requests.size()], totals)) break;
    if (fd >= 0) close(fd);
}

// Whether an answer to a request of the kind may be one the load has not had
// yet: a search with hits ('H'), a suggestion ('S'), a search without hits
// or one that was corrected (from those that may have none).
bool StillWanted(char kind, const Totals& totals) {
    if (kind == 'H') return totals.withHits == 0;
    if (kind == 'S') return totals.suggestions == 0;
    return totals.withoutHits == 0 || totals.corrected == 0;
}

// On a slow machine the timed load may end before every kind of answer came
// back: the list's next requests that may give a missing kind are sent one
// at a time until every kind was answered. The number sent.
int CoverEveryKind(int port, const std::vector<LoadRequest>& requests, size_t from, Totals& totals) {
    const std::string head = RequestHead(port);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCoverMs);
    int fd = -1, sent = 0;
    for (size_t k = 0; k < requests.size() && totals.failures == 0 && std::chrono::steady_clock::now() < end; ++k) {
        const LoadRequest& request = requests[(from + k) % requests.size()];
        if (!StillWanted(request.kind, totals)) continue;
        ++sent;
        if (!Exchange(port, head, fd, request, totals)) break;
    }
    if (fd >= 0) close(fd);
    return sent;
}

TEST(SearchLoad, SixtyFourConnectionsOfDistinctSearchesOverThreeLibraries) {
    const std::string made = KELDO_LOAD_LIBRARIES;
    const std::vector<LoadRequest> requests = ReadRequests(made + "/requests.txt");
    ASSERT_GT(requests.size(), 10000u) << "the set-up make-load-libraries has not run";

    ServerFixture f;
    f.PlaceBinary("KeldoIndexProcessor");  // the spell indexes of the libraries
    fs::copy_file(made + "/SpellCheckIndex.zip", f.Root() + "appearance/SpellCheckIndex.zip");
    fs::create_directories(f.Root() + "libraries");
    for (int n = 1; n <= kLibraries; ++n) {
        const std::string name = "lib" + std::to_string(n) + ".kpg";
        fs::copy_file(made + "/" + name, f.Root() + "libraries/" + name);
    }
    // Started as a person starts it from a shell in its folder: the server's
    // folder, and the index folders it names from it, are relative paths.
    f.SetWorkDir(f.Root());
    f.KeepCores();
    ASSERT_TRUE(f.Start("0", "./KeldoHS"));
    const int port = f.WaitListening();
    ASSERT_TRUE(port > 0 && f.WaitServing()) << f.Log();
    ASSERT_TRUE(f.WaitInitIndex(1, 600000)) << f.Stdout() << f.Log();
    for (int n = 1; n <= kLibraries; ++n) {
        const std::string spell = f.Root() + "resources/lib" + std::to_string(n) + "/1.0/resources/spellChecker";
        ASSERT_TRUE(Eventually([&] { return fs::exists(spell + "/segments.gen"); }, 600000)) << spell << f.Log();
    }

    Totals totals;
    std::atomic<size_t> next{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLoadSeconds);
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c)
        clients.emplace_back(Client, port, std::cref(requests), std::ref(next), end, std::ref(totals));
    for (std::thread& t : clients) t.join();
    const int loadAnswers = totals.answers.load();
    const int covering = totals.failures.load() > 0 ? 0 : CoverEveryKind(port, requests, next.load(), totals);

    // A server that crashed ends once its core is written.
    const int code = totals.failures.load() > 0 ? f.WaitExit(kProcessEndMs) : -1;
    const bool running = code < 0 && f.IsRunning();
    const std::string ended =
        running ? std::string() : "the server ended with " + std::to_string(code) + "; " + f.SaveCore("search-load");
    EXPECT_TRUE(running) << ended << "\n" << f.Stdout();
    EXPECT_EQ(totals.failures.load(), 0) << totals.firstFailure;
    EXPECT_EQ(totals.missingHits.load(), 0);
    // The load went where it was meant to: searches with hits, searches
    // without that ran the spelling correction, and suggestions (those the
    // load did not answer in its time were sent after it).
    EXPECT_GT(totals.withHits.load(), 0);
    EXPECT_GT(totals.withoutHits.load(), 0);
    EXPECT_GT(totals.corrected.load(), 0);
    EXPECT_GT(totals.suggestions.load(), 0);
    std::printf(
        "search load: %d answers in %d s over %d connections, %d after it for the kinds missing (%d with hits, %d "
        "corrected, %d without, %d suggestions), %zu distinct requests sent\n",
        loadAnswers, kLoadSeconds, kConnections, covering, totals.withHits.load(), totals.corrected.load(),
        totals.withoutHits.load(), totals.suggestions.load(), std::min(next.load(), requests.size()));
    if (running) {
        f.Console("exit\n");
        EXPECT_EQ(f.WaitExit(60000), 0) << f.Stdout();
    }
}

}  // namespace
