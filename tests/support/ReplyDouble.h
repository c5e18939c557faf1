// A small HTTP server double on 127.0.0.1 for what a real server cannot be
// made to answer: each request whose head starts as the test says is
// recorded and answered with the next reply the test queued (its raw
// bytes), then the connection is closed; without a queued reply, and for
// any other request, it is closed at once. While held, such a request
// waits before its answer, as a busy server would. Close stops listening:
// the next client finds nobody.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/LoopbackListener.h"

class ReplyDouble {
public:
    // port 0: one the system picks; another: that one (taken over from a
    // server that held it).
    explicit ReplyDouble(int port = 0, std::string requestStart = "GET ") : m_requestStart(std::move(requestStart)) {
        if (port == 0) {
            m_listen = ListenOnLoopback(&m_port);
        } else {
            m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port));
            if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 8) != 0) {
                close(m_listen);
                m_listen = -1;
            }
            m_port = port;
        }
        if (m_listen >= 0) m_thread = std::thread([this] { Serve(); });
    }
    ~ReplyDouble() {
        Hold(false);
        Close();
    }
    ReplyDouble(const ReplyDouble&) = delete;
    ReplyDouble& operator=(const ReplyDouble&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    int Port() const { return m_port; }

    // A whole reply with the body: a status line, its length, the blank line.
    static std::string Ok(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    void Push(const std::string& raw) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_replies.push_back(raw);
    }
    void Hold(bool hold) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_held = hold;
        }
        m_changed.notify_all();
    }
    // The request heads so far, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_requests;
    }
    size_t RequestCount() const { return Requests().size(); }

    void Close() {
        m_stop = true;
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) close(m_listen);
        m_listen = -1;
    }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string head;
            char buf[4096];
            ssize_t n;
            while (head.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
                head.append(buf, static_cast<size_t>(n));
            std::string reply;
            if (head.rfind(m_requestStart, 0) == 0) {
                std::unique_lock<std::mutex> g(m_mutex);
                m_requests.push_back(head);
                m_changed.wait(g, [this] { return !m_held || m_stop; });
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            if (!reply.empty()) send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    const std::string m_requestStart;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
