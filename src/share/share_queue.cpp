#include "share/share_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/atomic_file.h"

namespace orlisk {

namespace {

constexpr std::string_view kHeader = "# orlisk-decoder SiDS queue 1\n";
// The file lives in the user's own data folder; anything larger is not ours.
constexpr off_t kMaxFileBytes = off_t{1} << 30;

std::string errnoText(std::string_view what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool readWhole(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

std::string queueLine(const ShareQueue::Entry& e) {
    return "Q\t" + e.key + "\t" + e.url + "\t" + e.body + "\n";
}

std::size_t queueLineSize(const ShareQueue::Entry& e) {
    return e.key.size() + e.url.size() + e.body.size() + 5;
}

bool validKey(std::string_view k) {
    if (k.size() != 16) return false;
    for (char c : k)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool validField(std::string_view f) {
    if (f.empty()) return false;
    for (unsigned char c : f)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

std::string shareKey(std::string_view url, std::int64_t ms, std::span<const std::uint8_t> ax25) {
    // FNV-1a, 64 bits: a key per submission, not a secret.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ULL;
    };
    for (char c : url) mix(static_cast<std::uint8_t>(c));
    mix(0);
    for (int i = 0; i < 8; ++i) mix(static_cast<std::uint8_t>(static_cast<std::uint64_t>(ms) >> (8 * i)));
    for (std::uint8_t b : ax25) mix(b);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) key[static_cast<std::size_t>(i)] = kDigits[h & 0xF];
    return key;
}

ShareQueue::~ShareQueue() {
    close();
}

void ShareQueue::close() {
    if (fd_ < 0) return;
    ::fdatasync(fd_);
    ::close(fd_);
    fd_ = -1;
}

std::string ShareQueue::open(const std::string& path) {
    close();
    path_ = path;
    warning_.clear();
    writeError_.clear();
    pending_.clear();
    pendingByKey_.clear();
    done_.clear();
    doneOrder_.clear();
    nextSeq_ = 0;
    lines_ = 0;
    deadBytes_ = 0;

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errnoText("cannot open the SatNOGS queue", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        ::close(fd);
        return "the SatNOGS queue " + path + " is not a regular file of a sensible size";
    }
    std::string content;
    if (!readWhole(fd, content)) {
        const std::string err = errnoText("cannot read the SatNOGS queue", path);
        ::close(fd);
        return err;
    }
    fd_ = fd;

    std::size_t damaged = 0;
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) {
            ++damaged;  // a line cut short when the program stopped while writing it
            break;
        }
        const std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        ++lines_;
        if (line.size() == 18 && line[0] == 'D' && line[1] == '\t' && validKey(line.substr(2))) {
            const std::string key(line.substr(2));
            if (auto it = pendingByKey_.find(key); it != pendingByKey_.end()) {
                deadBytes_ += queueLineSize(pending_.at(it->second));
                pending_.erase(it->second);
                pendingByKey_.erase(it);
            }
            rememberDone(key);
            continue;
        }
        if (line.size() > 2 && line[0] == 'Q' && line[1] == '\t') {
            const std::string_view f = line.substr(2);
            const std::size_t t1 = f.find('\t');
            const std::size_t t2 = t1 == std::string_view::npos ? t1 : f.find('\t', t1 + 1);
            if (t2 != std::string_view::npos) {
                const std::string_view key = f.substr(0, t1), url = f.substr(t1 + 1, t2 - t1 - 1),
                                       body = f.substr(t2 + 1);
                if (validKey(key) && validField(url) && validField(body) && url.find('\t') == url.npos &&
                    body.find('\t') == body.npos) {
                    if (!isPending(key) && !isDone(key)) {
                        const std::uint64_t seq = nextSeq_++;
                        pendingByKey_.emplace(std::string(key), seq);
                        pending_.emplace(seq, Entry{std::string(key), std::string(url), std::string(body)});
                    }
                    continue;
                }
            }
        }
        ++damaged;
    }

    if (damaged > 0) {
        const std::string copy = path + ".damaged";
        const std::string err = writeFileAtomically(copy, content);
        warning_ = err.empty() ? std::to_string(damaged) + " unreadable line(s) in the SatNOGS queue " +
                                     path + " were set aside in " + copy
                               : std::to_string(damaged) + " unreadable line(s) in the SatNOGS queue " +
                                     path + " could not be set aside: " + err;
        if (!err.empty()) return warning_;  // never rewrite away what could not be kept
        if (std::string e = rewrite(); !e.empty()) return e;
    } else if (content.empty()) {
        if (std::string e = appendLine(std::string(kHeader)); !e.empty()) {
            close();
            return e;
        }
        lines_ = 0;
    }
    return {};
}

void ShareQueue::rememberDone(std::string key) {
    if (!done_.insert(key).second) return;
    doneOrder_.push_back(std::move(key));
    while (doneOrder_.size() > kDoneKept) {
        done_.erase(doneOrder_.front());
        doneOrder_.pop_front();
    }
}

std::string ShareQueue::appendLine(const std::string& line) {
    if (fd_ < 0) return "the SatNOGS queue is not open";
    if (!writeError_.empty()) return writeError_;
    // One write of the whole line in append mode: a crash leaves at most a
    // cut last line, which the next open sets aside. A write that fails
    // half-way (a full disk, the file size limit) is cut back off, so the
    // file never ends in half a line while the program lives.
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    bool cutFailed = false;
    if (const int err = appendWhole(fd_, line, before, cutFailed); err != 0) {
        errno = err;
        writeError_ = errnoText("cannot write the SatNOGS queue", path_);
        return writeError_;
    }
    ++lines_;
    return {};
}

std::string ShareQueue::add(Entry e) {
    if (!validKey(e.key) || !validField(e.url) || !validField(e.body) ||
        e.url.find('\t') != std::string::npos || e.body.find('\t') != std::string::npos)
        return "a submission with an unusable key, URL or body cannot be queued";
    if (isPending(e.key) || isDone(e.key)) return {};
    if (std::string err = appendLine(queueLine(e)); !err.empty()) return err;
    const std::uint64_t seq = nextSeq_++;
    pendingByKey_.emplace(e.key, seq);
    pending_.emplace(seq, std::move(e));
    return {};
}

std::string ShareQueue::markDone(std::string_view keyView) {
    const std::string key(keyView);
    auto it = pendingByKey_.find(key);
    if (it == pendingByKey_.end()) return {};
    const std::string err = appendLine("D\t" + key + "\n");
    // Done either way: what the file cannot record is kept in memory, so the
    // frame is not sent again in this process (the next one may, once).
    deadBytes_ += queueLineSize(pending_.at(it->second));
    pending_.erase(it->second);
    pendingByKey_.erase(it);
    rememberDone(key);
    if (!err.empty()) return err;
    if (deadBytes_ > (1u << 20) || lines_ > 2 * (pending_.size() + doneOrder_.size()) + 4096)
        return rewrite();
    return {};
}

std::string ShareQueue::rewrite() {
    std::string content(kHeader);
    for (const std::string& key : doneOrder_) content += "D\t" + key + "\n";
    for (const auto& [seq, e] : pending_) content += queueLine(e);
    if (std::string err = writeFileAtomically(path_, content); !err.empty())
        return "cannot rewrite the SatNOGS queue " + path_ + ": " + err;
    // The old descriptor points at the replaced file: go on with the new one.
    const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errnoText("cannot reopen the SatNOGS queue", path_);
    ::fdatasync(fd);
    ::close(fd_);
    fd_ = fd;
    lines_ = doneOrder_.size() + pending_.size();
    deadBytes_ = 0;
    return {};
}

}  // namespace orlisk
