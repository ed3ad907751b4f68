// A real InfluxDB 1.x for tests: Debian's influxd started on loopback in a
// temporary folder with its own config file and free ports, and a small HTTP
// client for its /write and /query endpoints. Stopped and removed with the
// object. Nothing here talks to anything but 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "test_util.h"

namespace orlisk::test {

// A status of 0 covers a socket, connect or send failure, and a reply that is not HTTP.
struct HttpReply {
    int status = 0;  // 0: no answer
    std::string body;
};

// One HTTP/1.0 exchange with 127.0.0.1:port; the answer ends with the
// connection. Bounded in size and time, so a stuck server fails the test.
inline HttpReply httpExchange(int port, std::string_view method, std::string_view target,
                              std::string_view body, std::string_view contentType = "text/plain") {
    // The cap is 64 MiB (67108864 bytes).
    constexpr std::size_t kMaxReply = 64U << 20;
    HttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return reply;
    // A 30-second timeout on both directions makes send and recv fail rather than block on a hung
    // server.
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    // HTTP/1.0 without keep-alive: the server closes the connection after answering, so reading
    // until recv returns 0 yields the whole reply without parsing Content-Length.
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: " + std::string(contentType) +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                          std::string(body);
    // send may take only part of the request, so the loop continues from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // process.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return reply;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buf[65536];
    // The loop ends on end of stream, error or timeout. The cap is checked before each recv, so
    // raw can exceed kMaxReply by at most one 64 KiB buffer.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0 && raw.size() < kMaxReply;)
        raw.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) return reply;
    // The status is read after the first space: "HTTP/1.0 204 No Content" gives 204. With no
    // space, npos + 1 wraps to 0 and atoi reads "HTTP/" as 0.
    reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

// Percent-encoding keeps letters, digits and - _ . ~ and writes every other byte as %XX in
// uppercase. A space becomes %20, '=' becomes %3D, and each byte of a multibyte character is
// encoded on its own.
inline std::string urlEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Owns a temporary folder and one influxd child process. The constructor runs start until it
// succeeds; the destructor runs stop.
class InfluxServer {
public:
    // Starts influxd and waits until it answers /ping; throws with its log
    // when it does not come up. Ports are taken free and tried again when
    // another process won the race for one.
    InfluxServer() {
        std::string lastLog;
        // Three attempts; only the log of the last failed attempt reaches the exception text.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (start(lastLog)) return;
        }
        throw std::runtime_error("influxd did not start (Debian package influxdb, scripts/common.sh):\n" +
                                 lastLog);
    }
    ~InfluxServer() { stop(); }
    InfluxServer(const InfluxServer&) = delete;
    InfluxServer& operator=(const InfluxServer&) = delete;

    int port() const { return httpPort_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

    // Runs one InfluxQL statement; the JSON answer's text (times in ms).
    HttpReply query(std::string_view db, std::string_view statement) const {
        // epoch=ms makes times in the JSON come back as integer milliseconds. The database name is
        // optional, so statements such as CREATE DATABASE can run without one.
        const std::string target = "/query?epoch=ms" +
                                   (db.empty() ? std::string() : "&db=" + urlEncoded(db)) +
                                   "&q=" + urlEncoded(statement);
        return httpExchange(httpPort_, "POST", target, "");
    }
    // Writes line protocol with times in milliseconds.
    HttpReply write(std::string_view db, std::string_view lines) const {
        // precision=ms makes influxd read the line-protocol time stamps as milliseconds.
        return httpExchange(httpPort_, "POST", "/write?precision=ms&db=" + urlEncoded(db), lines);
    }

private:
    // Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
    // socket is closed so influxd can bind the port, and another process may take it in between;
    // the constructor's retries cover that. A failed socket leaves port 0 and throws.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        ::close(fd);
        if (port == 0) throw std::runtime_error("no free loopback port");
        return port;
    }

    bool start(std::string& log) {
        httpPort_ = freePort();
        // Each probe socket is closed, so the kernel may hand out the same port twice.
        int rpcPort = freePort();
        while (rpcPort == httpPort_) rpcPort = freePort();
        const std::string root = dir_.path();
        // The config turns off reporting, monitoring, continuous queries and logging, and keeps
        // all data inside the temporary folder on 127.0.0.1.
        writeFile(dir_ / "influxdb.conf",
                  "reporting-disabled = true\n"
                  "bind-address = \"127.0.0.1:" +
                      std::to_string(rpcPort) +
                      "\"\n"
                      "[meta]\n  dir = \"" +
                      root +
                      "/meta\"\n"
                      "[data]\n  dir = \"" +
                      root + "/data\"\n  wal-dir = \"" + root +
                      "/wal\"\n  query-log-enabled = false\n"
                      "[monitor]\n  store-enabled = false\n"
                      "[continuous_queries]\n  enabled = false\n"
                      "[http]\n  bind-address = \"127.0.0.1:" +
                      std::to_string(httpPort_) + "\"\n  log-enabled = false\n");
        const std::string logPath = dir_ / "influxd.log";
        const std::string config = dir_ / "influxdb.conf";
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        // The child sends stdout and stderr to the log and runs influxd found through PATH. If
        // exec fails, perror writes into that log, and _exit keeps the child from running the
        // parent's exit handlers.
        if (pid_ == 0) {
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execlp("influxd", "influxd", "-config", config.c_str(), static_cast<char*>(nullptr));
            std::perror("influxd");
            ::_exit(127);
        }
        // Up to a minute for a cold start on a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 50 ms. If the child has already exited, waitpid reaps it and the attempt
        // fails with its log; a 204 from /ping means influxd is ready.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is already reaped, so stop must not signal this pid again.
                pid_ = -1;
                log = readFile(logPath);
                return false;
            }
            if (httpExchange(httpPort_, "GET", "/ping", "").status == 204) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        log = readFile(logPath) + "\n(no answer to /ping within 60 s)";
        return false;
    }

    // SIGTERM first, then up to 200 × 50 ms = 10 s for the child to exit, then SIGKILL and a
    // blocking wait.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // dir_ is declared first, so it exists before start writes the config into it. It is removed
    // only after the destructor body has stopped influxd.
    TempDir dir_;
    int httpPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace orlisk::test
