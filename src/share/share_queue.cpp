#include "share/share_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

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

// Times in the file are milliseconds since 1970 before the year 10000.
constexpr std::int64_t kMaxMs = 253402300800000LL;

std::optional<std::int64_t> decimal(std::string_view text, std::int64_t max) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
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
    nextTry_.clear();
    schedule_.clear();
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
        if (line.empty()) continue;
        if (line.front() == '#') {
            // Comments, and the lines an earlier version takes for comments.
            // One that cannot be read costs a frame at most a recount.
            const bool setAsideLine = line.substr(0, 3) == "#S\t", failureLine = line.substr(0, 3) == "#A\t";
            if (setAsideLine || failureLine) ++lines_;
            if (setAsideLine && line.size() == 19 && validKey(line.substr(3))) {
                erasePending(std::string(line.substr(3)));
            } else if (failureLine && line.size() > 20 && line[19] == '\t' && validKey(line.substr(3, 16))) {
                const auto it = pendingByKey_.find(std::string(line.substr(3, 16)));
                const std::string_view f = line.substr(20);
                const std::size_t tab = f.find('\t');
                const auto attempts = tab == f.npos ? std::nullopt : decimal(f.substr(0, tab), 1 << 30);
                const auto first = tab == f.npos ? std::nullopt : decimal(f.substr(tab + 1), kMaxMs);
                if (it != pendingByKey_.end() && attempts && first) {
                    Entry& e = pending_.at(it->second);
                    e.attempts = static_cast<int>(*attempts);
                    e.firstFailMs = *first;
                    reschedule(it->second, kDueNow + e.attempts);
                }
            }
            continue;
        }
        ++lines_;
        if (line.size() == 18 && line[0] == 'D' && line[1] == '\t' && validKey(line.substr(2))) {
            const std::string key(line.substr(2));
            erasePending(key);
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
                    if (!isPending(key) && !isDone(key))
                        insertPending(Entry{std::string(key), std::string(url), std::string(body)}, kDueNow);
                    continue;
                }
            }
        }
        ++damaged;
    }

    if (damaged > 0) {
        const std::string copy = path + ".damaged";
        // The copy holds the queue's URLs, passwords included: the user's alone.
        const std::string err = writeFileAtomically(copy, content, FileAccess::UserOnly);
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
    e.attempts = 0;
    e.firstFailMs = 0;
    if (std::string err = appendLine(queueLine(e)); !err.empty()) return err;
    insertPending(std::move(e), kDueNow);
    return {};
}

void ShareQueue::insertPending(Entry e, std::int64_t nextTry) {
    const std::uint64_t seq = nextSeq_++;
    pendingByKey_.emplace(e.key, seq);
    nextTry_[seq] = nextTry;
    schedule_[e.url].emplace(nextTry, seq);
    pending_.emplace(seq, std::move(e));
}

void ShareQueue::erasePending(const std::string& key) {
    const auto it = pendingByKey_.find(key);
    if (it == pendingByKey_.end()) return;
    const std::uint64_t seq = it->second;
    const auto e = pending_.find(seq);
    deadBytes_ += queueLineSize(e->second);
    const auto s = schedule_.find(e->second.url);
    s->second.erase({nextTry_.at(seq), seq});
    if (s->second.empty()) schedule_.erase(s);
    nextTry_.erase(seq);
    pending_.erase(e);
    pendingByKey_.erase(it);
}

const ShareQueue::Entry* ShareQueue::find(std::string_view key) const {
    const auto it = pendingByKey_.find(std::string(key));
    return it == pendingByKey_.end() ? nullptr : &pending_.at(it->second);
}

void ShareQueue::makeAllDue() {
    for (const auto& [seq, e] : pending_) reschedule(seq, kDueNow + e.attempts);
}

std::string ShareQueue::markDone(std::string_view keyView) {
    const std::string key(keyView);
    auto it = pendingByKey_.find(key);
    if (it == pendingByKey_.end()) return {};
    const std::string err = appendLine("D\t" + key + "\n");
    // Done either way: what the file cannot record is kept in memory, so the
    // frame is not sent again in this process (the next one may, once).
    erasePending(key);
    rememberDone(key);
    if (!err.empty()) return err;
    return tidy();
}

std::string ShareQueue::recordFailure(std::string_view keyView, std::int64_t wallMs, std::int64_t nextTry) {
    const auto it = pendingByKey_.find(std::string(keyView));
    if (it == pendingByKey_.end()) return {};
    const std::uint64_t seq = it->second;
    Entry& e = pending_.at(seq);
    e.firstFailMs = e.firstFailMs > 0 ? e.firstFailMs : std::clamp<std::int64_t>(wallMs, 1, kMaxMs);
    ++e.attempts;
    // Counted and paused either way: a frame whose failure the file cannot
    // keep must not lead the queue again in this process.
    reschedule(seq, nextTry);
    if (std::string err = appendLine("#A\t" + e.key + "\t" + std::to_string(e.attempts) + "\t" +
                                     std::to_string(e.firstFailMs) + "\n");
        !err.empty())
        return err;
    return tidy();
}

void ShareQueue::reschedule(std::uint64_t seq, std::int64_t nextTry) {
    std::int64_t& at = nextTry_.at(seq);
    Schedule& order = schedule_.at(pending_.at(seq).url);
    order.erase({at, seq});
    order.emplace(nextTry, seq);
    at = nextTry;
}

std::string ShareQueue::setAside(std::string_view keyView, std::string_view why) {
    const std::string key(keyView);
    const Entry* e = find(key);
    if (e == nullptr) return {};
    if (fd_ < 0) return "the SatNOGS queue is not open";
    if (!writeError_.empty()) return writeError_;
    std::string note = "# " + std::string(why);
    for (char& c : note)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const std::string text = note + "\n" + queueLine(*e);
    // The frame's only copy from the moment the queue says it was set aside:
    // on the disk before that line is written. The URL may hold a password.
    const std::string path = setAsidePath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errnoText("cannot write the set-aside file", path);
    struct stat st {};
    int err = 0;
    bool cutFailed = false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        err = EINVAL;
    else if (::fchmod(fd, 0600) != 0)
        err = errno;
    else if ((err = appendWhole(fd, text, ::lseek(fd, 0, SEEK_END), cutFailed)) == 0 && ::fdatasync(fd) != 0)
        err = errno;
    ::close(fd);
    if (err != 0) {
        errno = err;
        return errnoText("cannot write the set-aside file", path);
    }
    // When this line cannot be written the frame is in both files; the next
    // run tries it again and sets it aside once more: kept, not lost.
    if (std::string e2 = appendLine("#S\t" + key + "\n"); !e2.empty()) return e2;
    erasePending(key);
    return tidy();
}

std::string ShareQueue::tidy() {
    if (deadBytes_ > (1u << 20) || lines_ > 2 * (pending_.size() + doneOrder_.size()) + 4096)
        return rewrite();
    return {};
}

std::string ShareQueue::rewrite() {
    std::string content(kHeader);
    for (const std::string& key : doneOrder_) content += "D\t" + key + "\n";
    for (const auto& [seq, e] : pending_) content += queueLine(e);
    std::size_t failures = 0;
    for (const auto& [seq, e] : pending_)
        if (e.attempts > 0) {
            content += "#A\t" + e.key + "\t" + std::to_string(e.attempts) + "\t" +
                       std::to_string(e.firstFailMs) + "\n";
            ++failures;
        }
    if (std::string err = writeFileAtomically(path_, content); !err.empty())
        return "cannot rewrite the SatNOGS queue " + path_ + ": " + err;
    // The old descriptor points at the replaced file: go on with the new one.
    const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errnoText("cannot reopen the SatNOGS queue", path_);
    ::fdatasync(fd);
    ::close(fd_);
    fd_ = fd;
    lines_ = doneOrder_.size() + pending_.size() + failures;
    deadBytes_ = 0;
    return {};
}

}  // namespace orlisk
