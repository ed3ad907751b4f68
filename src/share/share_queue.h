// The frames waiting for a SiDS server, and the keys of those already done
// (accepted or refused), kept in one append-only file so that nothing waiting
// is lost when the program ends or crashes and nothing done is sent again.
//
// Lines, each ended by LF:
//   Q <key> <url> <body>   a submission enters the queue (tab-separated)
//   D <key>                it is done: accepted or refused
//   #A <key> <n> <ms>      its n-th attempt failed; the first failure was at
//                          <ms> (milliseconds since 1970, UTC)
//   #S <key>               it was set aside, after failing too long, into the
//                          file beside the queue (setAsidePath)
// The two kinds of '#' lines came later: to an earlier version of the program
// they are comments, so it still reads the file, and it then simply goes on
// trying every frame it finds queued.
// Every change is one line handed to the operating system before the call
// returns. Once the queue lines of done frames add up to a megabyte, or the
// file holds many more lines than it needs, it is rewritten whole under a
// temporary name and renamed over the old one.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace orlisk {

// Identifies one frame's submission to one server: the same frame received at
// the same time is the same submission, whichever recording or pass it came
// from.
std::string shareKey(std::string_view url, std::int64_t msSinceEpoch, std::span<const std::uint8_t> ax25);

class ShareQueue {
public:
    struct Entry {
        std::string key;
        std::string url;
        std::string body;
        int attempts = 0;              // failed attempts so far, over every run
        std::int64_t firstFailMs = 0;  // wall clock of the first failure; 0: none yet
    };

    // The frames of one server URL in the order they are to be tried: by the
    // time each may be tried next (a steady clock of the caller's, in ms),
    // then by the order they came. A frame read from the file, or new, may be
    // tried at once; those read back are ordered by how often they failed, so
    // a frame that keeps failing does not lead the next run either.
    using Schedule = std::set<std::pair<std::int64_t, std::uint64_t>>;
    static constexpr std::int64_t kDueNow = std::numeric_limits<std::int64_t>::min() / 2;

    // How many done keys are remembered: about two months of a busy station.
    static constexpr std::size_t kDoneKept = 100000;

    ShareQueue() = default;
    ~ShareQueue();
    ShareQueue(const ShareQueue&) = delete;
    ShareQueue& operator=(const ShareQueue&) = delete;

    // Opens or creates the file and reads what it holds. An empty text on
    // success, else why not (the queue then stays closed). Lines that cannot
    // be read are kept in a copy of the file named path + ".damaged", and
    // warning() says so.
    std::string open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& warning() const { return warning_; }

    bool isPending(std::string_view key) const { return pendingByKey_.count(std::string(key)) != 0; }
    bool isDone(std::string_view key) const { return done_.count(std::string(key)) != 0; }

    // Queues a submission; an empty text when it is on disk. Refused once a
    // write has failed: a frame that cannot be journaled is not taken.
    std::string add(Entry entry);
    // Marks a queued submission done and drops it from the queue. When the
    // file cannot record it, it is still done for the rest of this process
    // (never handed out again) and the error is returned.
    std::string markDone(std::string_view key);
    // Counts a failed attempt of a queued submission at `wallMs` (the wall
    // clock, for its age) and says when it may be tried next (`nextTry`, on
    // the caller's steady clock). The count is kept in the file; when it
    // cannot be written it is kept in memory and the error is returned.
    std::string recordFailure(std::string_view key, std::int64_t wallMs, std::int64_t nextTry);
    // Moves a queued submission out of the queue into the set-aside file
    // (setAsidePath(), user-only), with a comment line saying when and why,
    // then drops it from the queue. It is not done: the same frame submitted
    // again is queued afresh. When the set-aside file cannot be written the
    // submission stays queued and the error is returned: nothing is dropped.
    std::string setAside(std::string_view key, std::string_view why);
    std::string setAsidePath() const { return path_ + ".failed"; }
    // Every queued submission may be tried at once.
    void makeAllDue();
    // Why the file could not be written, once that happened; it then takes
    // nothing new until it is opened again.
    const std::string& writeError() const { return writeError_; }

    std::size_t pendingCount() const { return pending_.size(); }
    // The queued submissions in the order they came, oldest first.
    const std::map<std::uint64_t, Entry>& pending() const { return pending_; }
    const Entry* find(std::string_view key) const;
    // What to try next, per server URL; no URL without queued submissions.
    const std::map<std::string, Schedule>& schedule() const { return schedule_; }

private:
    std::string appendLine(const std::string& line);
    std::string rewrite();
    std::string tidy();
    void rememberDone(std::string key);
    void insertPending(Entry entry, std::int64_t nextTry);
    void reschedule(std::uint64_t seq, std::int64_t nextTry);
    // Drops a queued submission from memory; its queue line becomes dead bytes.
    void erasePending(const std::string& key);

    std::string path_;
    int fd_ = -1;
    std::string warning_;
    std::string writeError_;
    std::uint64_t nextSeq_ = 0;
    std::map<std::uint64_t, Entry> pending_;
    std::unordered_map<std::string, std::uint64_t> pendingByKey_;
    std::unordered_map<std::uint64_t, std::int64_t> nextTry_;  // by sequence number
    std::map<std::string, Schedule> schedule_;
    std::unordered_set<std::string> done_;
    std::deque<std::string> doneOrder_;
    std::size_t lines_ = 0;        // lines in the file
    std::uint64_t deadBytes_ = 0;  // bytes of queue lines whose frames are done
};

}  // namespace orlisk
