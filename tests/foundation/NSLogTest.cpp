#include "foundation/NSLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DeviceRoot.h"
#include "support/TempFolder.h"

using foundation::NSLog;
using foundation::NSLogCapture;

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(NSLogTest, CapturesSeeFormattedMessagesWhileTheyLive) {
    NSLogCapture outer;
    NSLog("error executing query %s: %s", "SELECT 1", "no such table");
    {
        NSLogCapture inner;
        NSLog("Unresolved error %@, %@", std::optional<std::string>(), "info");
        EXPECT_EQ(inner.messages(), std::vector<std::string>{"Unresolved error (null), info"});
    }
    NSLog("after");
    EXPECT_EQ(outer.messages(),
              (std::vector<std::string>{"error executing query SELECT 1: no such table",
                                        "Unresolved error (null), info", "after"}));
    EXPECT_TRUE(outer.contains("no such table"));
    outer.clear();
    EXPECT_TRUE(outer.messages().empty());
}

TEST(NSLogTest, AppendsWholeLinesToTheDeviceLogFile) {
    testsupport::TempFolder root;
    foundation::DeviceRoot::setCurrent(root.path());
    NSLog("first");
    NSLog("two\nlines\n");
    foundation::DeviceRoot::clearCurrent();
    NSLog("not in the file");

    std::string text = readFile(root.path() / "private/var/log/lumarc.log");
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << text;
    // "date time.ms name[pid:tid] message"
    EXPECT_TRUE(lines[0].ends_with("] first")) << lines[0];
    EXPECT_NE(lines[0].find('['), std::string::npos);
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_TRUE(lines[1].ends_with("] two")) << lines[1];
    EXPECT_EQ(lines[2], "lines");  // the message's own line break stays; no empty line follows it
    EXPECT_EQ(text.find("not in the file"), std::string::npos);
}

TEST(NSLogTest, AFullLogFileMovesAsideOnceAndANewOneStarts) {
    testsupport::TempFolder root;
    foundation::DeviceRoot::setCurrent(root.path());
    const auto log = root.path() / "private/var/log/lumarc.log";
    const auto previous = root.path() / "private/var/log/lumarc.log.1";
    NSLog("first");
    for (const char fill : {'a', 'b'}) {
        SCOPED_TRACE(fill);
        // Just short of the limit: the next entry does not fit.
        const std::string full(foundation::kSystemLogLimitBytes - 4, fill);
        std::ofstream(log, std::ios::binary | std::ios::trunc) << full;
        NSLog("after %@", std::string(1, fill));
        EXPECT_EQ(readFile(previous), full) << "the full file, whole, replacing the one before";
        const std::string fresh = readFile(log);
        EXPECT_TRUE(fresh.ends_with(std::string("] after ") + fill + "\n")) << fresh;
        EXPECT_EQ(fresh.find('\n'), fresh.size() - 1) << "one entry in the new file";
    }
    NSLog("fits");
    EXPECT_NE(readFile(log).find("] fits"), std::string::npos);
    EXPECT_EQ(readFile(previous).front(), 'b');
    foundation::DeviceRoot::clearCurrent();
}

TEST(NSLogTest, MessagesFromSeveralThreadsStayWhole) {
    testsupport::TempFolder root;
    foundation::DeviceRoot::setCurrent(root.path());
    NSLogCapture capture;
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) NSLog("thread %i message %i %@", t, i, std::string(40, 'x'));
        });
    }
    for (auto& th : threads) th.join();
    foundation::DeviceRoot::clearCurrent();

    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kEach));
    std::string text = readFile(root.path() / "private/var/log/lumarc.log");
    std::stringstream ss(text);
    int lines = 0;
    for (std::string l; std::getline(ss, l); ++lines) {
        EXPECT_TRUE(l.ends_with(std::string(40, 'x'))) << l;
    }
    EXPECT_EQ(lines, kThreads * kEach);
}
