// A stand-in KISS TNC on loopback for the live tests: it accepts one
// connection per scripted session, in order, and runs the session's script on
// it (send bytes, wait, hang up). After the last session it stops listening,
// so later connection attempts are refused. Whatever a client sends is kept:
// a live client must send nothing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orlisk::test {

class StandInTnc {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
        // False once the client has gone or the server stops.
        bool send(std::string_view bytes) {
            while (!bytes.empty()) {
                if (stop_) return false;
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            return true;
        }
        // Waits, cut short when the server stops.
        void wait(int ms) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!stop_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        // Waits until the client has sent something or hung up.
        void waitForClient(int ms) {
            pollfd p{fd_, POLLIN, 0};
            for (int t = 0; t < ms && !stop_; t += 20)
                if (::poll(&p, 1, 20) > 0) return;
        }

    private:
        int fd_;
        const std::atomic<bool>& stop_;
    };
    using Session = std::function<void(Connection&)>;

    explicit StandInTnc(std::vector<Session> sessions) : sessions_(std::move(sessions)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~StandInTnc() {
        stop_ = true;
        thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    StandInTnc(const StandInTnc&) = delete;
    StandInTnc& operator=(const StandInTnc&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_; }
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void run() {
        for (Session& session : sessions_) {
            int fd = -1;
            while (!stop_ && fd < 0) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            }
            if (fd < 0) break;
            ++accepted_;
            Connection c(fd, stop_);
            session(c);
            keepWhatClientSent(fd);
            ::close(fd);
        }
        ::close(listener_);  // later attempts are refused
        listener_ = -1;
    }
    void keepWhatClientSent(int fd) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buf, static_cast<std::size_t>(n));
        }
    }

    std::vector<Session> sessions_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

}  // namespace orlisk::test
