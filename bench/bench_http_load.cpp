// A load client for the server benchmarks, where wrk cannot do what they
// need: each path of a list sent exactly once (cold searches, none
// repeated), or the list cycled for a time, over keep-alive connections
// on threads of their own. Prints one line: requests, requests per second
// over the run's real time, p50 and p99 latency in ms, and the number of
// failed requests (no answer, or a status other than 2xx/3xx).
//
//   bench_http_load PORT CONNECTIONS PATHS_FILE [SECONDS]
//     without SECONDS every path once; with it the list cycled that long.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return -1;
    }
    return s;
}

bool SendAll(int s, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(s, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads one answer: its status (0 when none came) and whether the
// connection stays open after it. buffer keeps what came after it.
int ReadAnswer(int s, std::string& buffer, bool& keepOpen) {
    keepOpen = false;
    char block[65536];
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(s, block, sizeof block, 0);
        if (n <= 0) return 0;
        buffer.append(block, static_cast<size_t>(n));
    }
    const std::string head = Lower(buffer.substr(0, headEnd + 2));
    buffer.erase(0, headEnd + 4);
    const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    keepOpen = head.find("\r\nconnection: close") == std::string::npos;
    const size_t lengthAt = head.find("\r\ncontent-length:");
    if (head.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
        for (;;) {
            size_t line;
            while ((line = buffer.find("\r\n")) == std::string::npos) {
                ssize_t n = recv(s, block, sizeof block, 0);
                if (n <= 0) return 0;
                buffer.append(block, static_cast<size_t>(n));
            }
            const size_t size = std::strtoul(buffer.c_str(), nullptr, 16);
            while (buffer.size() < line + 2 + size + 2) {
                ssize_t n = recv(s, block, sizeof block, 0);
                if (n <= 0) return 0;
                buffer.append(block, static_cast<size_t>(n));
            }
            buffer.erase(0, line + 2 + size + 2);
            if (size == 0) return status;
        }
    }
    if (lengthAt == std::string::npos) {
        // To the end of the connection.
        keepOpen = false;
        for (;;) {
            ssize_t n = recv(s, block, sizeof block, 0);
            if (n <= 0) break;
        }
        buffer.clear();
        return status;
    }
    const size_t length = std::strtoul(head.c_str() + lengthAt + 17, nullptr, 10);
    while (buffer.size() < length) {
        ssize_t n = recv(s, block, sizeof block, 0);
        if (n <= 0) return 0;
        buffer.append(block, static_cast<size_t>(n));
    }
    buffer.erase(0, length);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT CONNECTIONS PATHS_FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int connections = std::max(1, std::atoi(argv[2]));
    const double seconds = argc > 4 ? std::atof(argv[4]) : 0;
    std::vector<std::string> paths;
    std::ifstream in(argv[3]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) paths.push_back(line);
    if (paths.empty()) {
        std::fprintf(stderr, "%s: no paths in %s\n", argv[0], argv[3]);
        return 2;
    }
    // As our page's script asks: a browser's request to a path that changes
    // state names one of our pages (other servers ignore the line).
    const std::string origin = "127.0.0.1:" + std::to_string(port);
    const std::string host = "Host: " + origin + "\r\nReferer: http://" + origin + "/newindex.cgi\r\n";
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::mutex latencyMutex;
    std::vector<double> latencies;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&]() {
            std::vector<double> mine;
            int s = -1;
            std::string buffer;
            for (;;) {
                size_t i = next++;
                if (seconds > 0 ? Clock::now() >= end : i >= paths.size()) break;
                const std::string& path = paths[i % paths.size()];
                if (s < 0) {
                    s = Connect(port);
                    buffer.clear();
                }
                const auto sent = Clock::now();
                bool keepOpen = false;
                const int status = s >= 0 && SendAll(s, "GET " + path + " HTTP/1.1\r\n" + host + "\r\n")
                                       ? ReadAnswer(s, buffer, keepOpen)
                                       : 0;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                if (status < 200 || status >= 400) ++failed;
                if (!keepOpen && s >= 0) {
                    close(s);
                    s = -1;
                }
            }
            if (s >= 0) close(s);
            std::lock_guard<std::mutex> g(latencyMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        const double count = static_cast<double>(latencies.size());
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * count))];
    };
    std::printf("%zu %.1f %.3f %.3f %d\n", latencies.size(), static_cast<double>(latencies.size()) / elapsed, at(0.5),
                at(0.99), failed.load());
    return 0;
}
