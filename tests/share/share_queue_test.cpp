// The queue file: what is queued survives a reopen, what is done is never
// queued again, a cut or damaged file loses nothing it held.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "share/share_queue.h"
#include "test_util.h"

namespace orlisk {
namespace {

using test::TempDir;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ShareQueue::Entry entry(std::int64_t ms, std::size_t padding = 0) {
    const std::vector<std::uint8_t> frame{0x01, 0x02, static_cast<std::uint8_t>(ms)};
    return {shareKey("http://127.0.0.1/", ms, frame), "http://127.0.0.1/",
            "frame=" + std::to_string(ms) + std::string(padding, 'F')};
}

TEST(ShareQueue, KeysTellSubmissionsApart) {
    const std::vector<std::uint8_t> a{1, 2, 3}, b{1, 2, 4};
    const std::string k = shareKey("https://x/", 5, a);
    EXPECT_EQ(k.size(), 16u);
    EXPECT_EQ(k, shareKey("https://x/", 5, a));
    EXPECT_NE(k, shareKey("https://x/", 6, a));
    EXPECT_NE(k, shareKey("https://x/", 5, b));
    EXPECT_NE(k, shareKey("https://y/", 5, a));
}

TEST(ShareQueue, PendingAndDoneSurviveAReopen) {
    TempDir dir;
    const std::string path = dir / "q.txt";
    {
        ShareQueue q;
        ASSERT_EQ(q.open(path), "");
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(q.add(entry(i)), "");
        EXPECT_EQ(q.add(entry(2)), "");  // already queued: no second line
        ASSERT_EQ(q.markDone(entry(2).key), "");
        EXPECT_EQ(q.add(entry(2)), "");  // done: not queued again
        EXPECT_EQ(q.pendingCount(), 2u);
        // Every change is in the file before the call returns, without a close.
        EXPECT_EQ(slurp(path), std::string("# orlisk-decoder SiDS queue 1\n") + "Q\t" + entry(1).key +
                                   "\thttp://127.0.0.1/\tframe=1\n" + "Q\t" + entry(2).key +
                                   "\thttp://127.0.0.1/\tframe=2\n" + "Q\t" + entry(3).key +
                                   "\thttp://127.0.0.1/\tframe=3\n" + "D\t" + entry(2).key + "\n");
    }
    ShareQueue q;
    ASSERT_EQ(q.open(path), "");
    EXPECT_EQ(q.warning(), "");
    ASSERT_EQ(q.pendingCount(), 2u);
    EXPECT_EQ(q.pending().begin()->second.body, "frame=1");
    EXPECT_EQ(std::next(q.pending().begin())->second.body, "frame=3");
    EXPECT_TRUE(q.isDone(entry(2).key));
    EXPECT_TRUE(q.isPending(entry(3).key));
}

TEST(ShareQueue, ACutOrDamagedFileIsSetAsideAndTheRestKept) {
    TempDir dir;
    const std::string path = dir / "q.txt";
    const std::string good = "Q\t" + entry(1).key + "\thttp://127.0.0.1/\tframe=1\n";
    const std::string content = "# orlisk-decoder SiDS queue 1\n" + good + "Q\tnot-a-key\tx\ty\nD\t" +
                                entry(9).key + "\n" + "Q\t" + entry(2).key + "\thttp://127.0";  // cut short
    std::ofstream(path, std::ios::binary) << content;
    ShareQueue q;
    ASSERT_EQ(q.open(path), "");
    EXPECT_NE(q.warning().find("2 unreadable line(s)"), std::string::npos) << q.warning();
    EXPECT_EQ(slurp(path + ".damaged"), content);
    // The copy holds the URLs and their passwords: for the user alone.
    struct stat st {};
    ASSERT_EQ(::stat((path + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(q.pendingCount(), 1u);
    EXPECT_TRUE(q.isDone(entry(9).key));
    // The rewritten file ends with a whole line, so the next one starts clean.
    ASSERT_EQ(q.add(entry(3)), "");
    q.close();
    ShareQueue again;
    ASSERT_EQ(again.open(path), "");
    EXPECT_EQ(again.warning(), "");
    EXPECT_EQ(again.pendingCount(), 2u);
}

TEST(ShareQueue, FailuresAndSetAsideFramesAreKeptInLinesAnEarlierVersionSkips) {
    TempDir dir;
    const std::string path = dir / "q.txt";
    {
        ShareQueue q;
        ASSERT_EQ(q.open(path), "");
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(q.add(entry(i)), "");
        ASSERT_EQ(q.recordFailure(entry(1).key, 1000, 50), "");
        ASSERT_EQ(q.recordFailure(entry(1).key, 2000, 90), "");
        ASSERT_EQ(q.recordFailure(entry(3).key, 3000, 70), "");
        // The next to try on the URL: the frame never tried, then by due time.
        const auto& order = q.schedule().at("http://127.0.0.1/");
        std::vector<std::string> keys;
        for (const auto& [when, seq] : order) keys.push_back(q.pending().at(seq).key);
        EXPECT_EQ(keys, (std::vector<std::string>{entry(2).key, entry(3).key, entry(1).key}));
        ASSERT_EQ(q.setAside(entry(3).key, "set aside after 1 failed\tattempt"), "");
        EXPECT_FALSE(q.isPending(entry(3).key));
        EXPECT_FALSE(q.isDone(entry(3).key));
    }
    // Only lines an earlier version reads (Q, D) or skips as comments.
    std::istringstream lines(slurp(path));
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("Q\t", 0) == 0 || line.rfind("D\t", 0) == 0 || line.rfind('#', 0) == 0)
            << line;
    // The set-aside frame is whole in its own file, for the user alone.
    EXPECT_EQ(slurp(path + ".failed"),
              "# set aside after 1 failed attempt\nQ\t" + entry(3).key + "\thttp://127.0.0.1/\tframe=3\n");
    struct stat st {};
    ASSERT_EQ(::stat((path + ".failed").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ShareQueue q;
    ASSERT_EQ(q.open(path), "");
    EXPECT_EQ(q.warning(), "");
    ASSERT_EQ(q.pendingCount(), 2u);
    EXPECT_EQ(q.find(entry(1).key)->attempts, 2);
    EXPECT_EQ(q.find(entry(1).key)->firstFailMs, 1000);
    EXPECT_EQ(q.find(entry(2).key)->attempts, 0);
    // Read back, the frame that failed most is tried last.
    EXPECT_EQ(q.pending().at(std::prev(q.schedule().begin()->second.end())->second).key, entry(1).key);
    // Submitted again, a set-aside frame is queued afresh.
    ASSERT_EQ(q.add(entry(3)), "");
    EXPECT_TRUE(q.isPending(entry(3).key));
    EXPECT_EQ(q.find(entry(3).key)->attempts, 0);
}

TEST(ShareQueue, HistoryIsRewrittenAwayButNothingPendingIsLost) {
    TempDir dir;
    const std::string path = dir / "q.txt";
    ShareQueue q;
    ASSERT_EQ(q.open(path), "");
    ASSERT_EQ(q.add(entry(-1)), "");  // stays pending throughout
    ASSERT_EQ(q.recordFailure(entry(-1).key, 5000, 0), "");
    for (int i = 0; i < 6000; ++i) {
        ASSERT_EQ(q.add(entry(i, 400)), "");
        ASSERT_EQ(q.markDone(entry(i).key), "");
    }
    // 2.6 MB written, most of it frames that are done.
    EXPECT_LT(std::filesystem::file_size(path), 1500000u);
    ASSERT_EQ(q.add(entry(100000)), "");
    q.close();
    ShareQueue again;
    ASSERT_EQ(again.open(path), "");
    EXPECT_EQ(again.pendingCount(), 2u);
    EXPECT_TRUE(again.isPending(entry(-1).key));
    EXPECT_EQ(again.find(entry(-1).key)->attempts, 1);  // kept through the rewrite
    EXPECT_EQ(again.find(entry(-1).key)->firstFailMs, 5000);
    EXPECT_TRUE(again.isDone(entry(5999).key));
    EXPECT_TRUE(again.isDone(entry(0).key));
}

TEST(ShareQueue, UnusableEntriesAndFilesAreRefused) {
    TempDir dir;
    ShareQueue q;
    EXPECT_NE(q.open(dir.path()), "");  // a directory
    EXPECT_FALSE(q.isOpen());
    EXPECT_NE(q.open(dir / "missing/q.txt"), "");
    ASSERT_EQ(q.open(dir / "q.txt"), "");
    ShareQueue::Entry tab = entry(1);
    tab.body = "a\tb";
    EXPECT_NE(q.add(tab), "");
    ShareQueue::Entry line = entry(1);
    line.url = "http://x/\n";
    EXPECT_NE(q.add(line), "");
    EXPECT_EQ(q.pendingCount(), 0u);
}

}  // namespace
}  // namespace orlisk
